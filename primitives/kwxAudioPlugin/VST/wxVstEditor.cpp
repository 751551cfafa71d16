#include "wxVstEditor.h"

#include "MyDllApp.h"
#include "Vo_miscNativeAccess.h"
#include "kwxVSTWrapper.h"
#include "kwxLog/kwxLog.h"

#include <cstdint>
#include <limits>

namespace {

std::int16_t toRectSide(std::int32_t pixels)
{
    if (pixels < 0)
        return 0;
    return pixels > std::numeric_limits<std::int16_t>::max() ? std::numeric_limits<std::int16_t>::max()
                                                             : static_cast<std::int16_t>(pixels);
}

} // namespace

wxVstEditor::wxVstEditor(kwxVSTWrapper* pWrapper, Vo_miscNativeAccess* pVoPlugin)
    : AEffEditor(pWrapper), m_pVoPlugin(pVoPlugin), m_pEffect(pWrapper), m_pWrapper(pWrapper),
      m_rect{0, 0, 10, 10}, m_pWindow(nullptr), m_hOffsetWnd(nullptr)
{
    pWrapper->setEditor(this);
}

bool wxVstEditor::getRect(ERect** rect)
{
    std::int32_t size[2] = {0, 0};
    m_pVoPlugin->getEditorSize(size);
    m_rect.top = 0;
    m_rect.left = 0;
    m_rect.bottom = toRectSide(size[1]);
    m_rect.right = toRectSide(size[0]);
    *rect = &m_rect;
    return true;
}

bool wxVstEditor::open(void* ptr)
{
    KWX_TRACE_SCOPE("wxVstEditor::open");
    logHost();
    KWX_LOG(KWX_LOG_STATUS, "GUI offset (%d, %d)", m_pWrapper->getGuiOffsetX(), m_pWrapper->getGuiOffsetY());
    if (!isWxGuiRunningInDll())
        KWX_LOG(KWX_LOG_WARNING, "No editor: the toolkit runs without a display");
    else
        KWX_LOG(KWX_LOG_WARNING, "No editor: the editor window is not built yet");
    (void)ptr;
    systemWindow = nullptr;
    return false;
}

void wxVstEditor::logHost()
{
    char vendor[kVstMaxVendorStrLen + 1] = {};
    char product[kVstMaxProductStrLen + 1] = {};
    m_pEffect->getHostVendorString(vendor);
    m_pEffect->getHostProductString(product);
    KWX_LOG(KWX_LOG_STATUS, "VST host Vendor: \"%s\"", vendor);
    KWX_LOG(KWX_LOG_STATUS, "VST host Product: \"%s\"", product);
    KWX_LOG(KWX_LOG_STATUS, "VST host Product version: %d", m_pEffect->getHostVendorVersion());
    KWX_LOG(KWX_LOG_STATUS, "VST host version, %d", m_pEffect->getMasterVersion());
}

void wxVstEditor::close()
{
    KWX_TRACE_SCOPE("wxVstEditor::close");
    m_pWindow = nullptr;
    m_hOffsetWnd = nullptr;
    systemWindow = nullptr;
}
