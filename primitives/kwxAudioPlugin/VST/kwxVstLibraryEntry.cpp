// The plug-in library's own part of the entry: the toolkit starts on the first instance. VSTPluginMain
// (platform/vst2) calls the factory on the host's loading thread.
//
// The library is never unloaded (it is linked "nodelete": GTK cannot be started again in a process once its
// library was unloaded), so its detach is the end of the process. The toolkit is not torn down then: its
// state goes with the process, and a clean-up at exit would run after the library's own statics are gone.
#include "MyDllApp.h"
#include "kwxVSTWrapper.h"
#include "kwxLog/kwxLog.h"
#include "vst2/kwxVstPluginEntry.h"

AudioEffect* kwxVstCreateEffect(audioMasterCallback audioMaster)
{
    if (!startWxInDll()) {
        KWX_LOG(KWX_LOG_ERROR, "The toolkit could not be started in the plug-in");
        return nullptr;
    }
    return new kwxVSTWrapper(audioMaster);
}
