// Leveled trace messages, thread slots and scope tracing for the HTML session log.
// Any thread may call; with logging off a call costs one test. Rows are written by kwxZDlog.
#pragma once

#include <cstdint>
#include <string>

typedef unsigned int kwxLogLevel;

enum : kwxLogLevel {
    KWX_LOG_NOSOUND = 0x10000001,
    KWX_LOG_VERBOSE = 0x10000002,
    KWX_LOG_INFO = 0x10000004,
    KWX_LOG_STATUS = 0x10000008,
    KWX_LOG_WARNING = 0x10000010,
    KWX_LOG_ERROR = 0x10000020,
    KWX_LOG_BUG = 0x10000040,
    KWX_LOG_TEXTDUMP = 0x10010001,
    KWX_LOG_IMPLEMENT = 0x10010002,
};

// Sizes of the process-wide formatting buffers (terminator included).
constexpr int KWX_LOG_MESSAGE_BUFFER = 4096;
constexpr int KWX_LOG_ROW_BUFFER = 4352;
constexpr int KWX_LOG_THREAD_SLOTS = 8;

struct kwxLogThreadSlot {
    std::uint32_t threadId;
    std::int32_t indent; // -1 marks a free slot
    std::uint32_t colour;
};

void kwxLog(const char* sourceFile, int line, kwxLogLevel level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

bool kwxLogIsActive();

// The logging switch (the toolkit's and ours together). Off by default.
void kwxLogEnable(bool bOn);
bool kwxLogIsEnabled();
// Level filter: messages above it reach no target. The session log opens it fully.
void kwxLogSetLevel(kwxLogLevel level);
kwxLogLevel kwxLogGetLevel();

void kwxLogInitThreadSlots();
int kwxLogGetThreadSlot();
int kwxLogAddIndent(int slot, int delta);
unsigned kwxLogThreadColour(int slot);
const char* kwxLogFileNamePart(const char* path);
std::string kwxLogProcessorName();

// Formats the row of the message that stands in the message buffer into the row buffer.
void kwxLogFormatRow(const char* sourceFile, int line, kwxLogLevel level);
// The buffers themselves; use only while holding the log lock.
char* kwxLogMessageBuffer();
const char* kwxLogRowBuffer();

// kwxLogLock: serialises all log output; recursive.
void kwxLogLockAcquire();
void kwxLogLockRelease();
struct kwxLogLockGuard {
    kwxLogLockGuard() { kwxLogLockAcquire(); }
    ~kwxLogLockGuard() { kwxLogLockRelease(); }
    kwxLogLockGuard(const kwxLogLockGuard&) = delete;
    kwxLogLockGuard& operator=(const kwxLogLockGuard&) = delete;
};

// The Shift key marks rows in yellow. The toolkit may only be asked on the GUI thread, so the GUI thread's key
// sample (the controls' kwxInputState: each mouse event over a control, each question for the key) sets this flag
// and rows on any thread read it.
void kwxLogSetShiftHeld(bool bHeld);

// Entry and exit trace of one scope: declare at the top of a traced method.
class kwxScopeTrace {
public:
    kwxScopeTrace(const char* sourceFile, int line, const char* scopeName);
    ~kwxScopeTrace();
    kwxScopeTrace(const kwxScopeTrace&) = delete;
    kwxScopeTrace& operator=(const kwxScopeTrace&) = delete;

private:
    const char* m_pScopeName;
    const char* m_pSourceFile;
    int m_iLine;
    int m_iSlot;
};

#define KWX_TRACE_CONCAT_(a, b) a##b
#define KWX_TRACE_CONCAT(a, b) KWX_TRACE_CONCAT_(a, b)
#define KWX_TRACE_SCOPE(name) kwxScopeTrace KWX_TRACE_CONCAT(kwxScopeTraceHere_, __LINE__)(__FILE__, __LINE__, name)
#define KWX_LOG(level, ...) kwxLog(__FILE__, __LINE__, level, __VA_ARGS__)
