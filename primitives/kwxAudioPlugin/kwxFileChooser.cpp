// The file chooser stand-in.
#include "kwxFileChooser.h"

#include "kwxLog/kwxLog.h"

#include <mutex>

namespace {

std::mutex g_answerLock;
kwxFileChooserAnswer g_answer;

} // namespace

std::string kwxChooseFile(kwxGenericGUI*, kwxFileChooserMode mode, const std::string& extension, const std::string& title)
{
    kwxFileChooserAnswer answer;
    {
        // Copying under the lock and calling outside it lets the answer install another answer
        // without deadlocking, and keeps the callable alive if another thread replaces it
        // meanwhile. The editor argument is not read.
        std::lock_guard<std::mutex> lock(g_answerLock);
        answer = g_answer;
    }
    if (answer)
        return answer(mode, extension, title);
    KWX_LOG(KWX_LOG_IMPLEMENT, "The file chooser is not built yet: \"%s\" cancelled", title.c_str());
    return std::string();
}

void kwxSetFileChooserAnswer(kwxFileChooserAnswer answer)
{
    std::lock_guard<std::mutex> lock(g_answerLock);
    g_answer = std::move(answer);
}
