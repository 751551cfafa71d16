#include "kwxGenericGUI.h"

#include <wx/xrc/xmlres.h>

int kwxIdLoadDefaultCabinet()
{
    return wxXmlResource::GetXRCID("IDS_LOAD_DEFAULT_CABINET");
}

int kwxIdAsyncRefreshModules()
{
    return wxXmlResource::GetXRCID("IDS_ASYNC_REFRESH_MODULES");
}

int kwxIdAsyncReflectGUI()
{
    return wxXmlResource::GetXRCID("IDS_ASYNC_REFLECT_GUI");
}
