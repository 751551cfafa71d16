/*
 * Turns log calls into HTML table rows and hands them to the active kwxZDlog. kwxLog prints the
 * message into a shared buffer, kwxLogFormatRow escapes it and builds the row in a second one, and
 * DoLog receives that row if its level passes. Threads take slots that hold their id, indent and
 * colour, and kwxScopeTrace raises the indent for the length of a scope. One lock covers buffers,
 * stripe and slots and must be held from writing the message until the row is delivered; it is
 * recursive because these functions call each other while holding it.
 */
#include "kwxLog.h"
#include "kwxLogProcessState.h"

#include "kwxProcessorInfo.h"
#include "kwxThreadId.h"
#include "kwxZDlog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

struct LevelStyle {
    kwxLogLevel level;
    const char* word;
    // Red, green and blue as 0xRRGGBB, printed straight into the row's bgcolor.
    unsigned rowColour;
    bool bWhiteText;
};

// Searched by level, so the order of the rows is free, but only the first entry of a level is
// found.
const LevelStyle kLevelStyles[] = {
    {KWX_LOG_VERBOSE, "verbose", 0xFFFFFF, false},
    {KWX_LOG_INFO, "Info", 0xFAFFFA, false},
    {KWX_LOG_STATUS, "Status", 0xEEEEFF, false},
    {KWX_LOG_WARNING, "Warning", 0xFFEEEE, false},
    {KWX_LOG_ERROR, "Error", 0xFFAAAA, false},
    {KWX_LOG_BUG, "BUG", 0xAA1111, true},
    {KWX_LOG_TEXTDUMP, "Text dump", 0x0055AA, true},
    {KWX_LOG_IMPLEMENT, "IMPLEMENT!", 0xAA1111, true},
    {1, "wxError", 0xAA7777, true},
    {2, "wxWarning", 0xAA7777, true},
    {3, "wxMessage", 0xAA7777, true},
    {4, "wxStatus", 0xAA7777, true},
    {5, "wxInfo", 0xAA7777, true},
    {6, "wxDebug", 0x555555, true},
    {7, "wxTrace", 0xAA7777, true},
};
// Stands in for levels that the table lacks, so styleOf can return a reference in every case.
const LevelStyle kUnknownLevel = {0, "Eh?", 0xFFFFFF, false};
const char* const kWhiteTextClass = " class=\"small_white\"";
const unsigned kNoSlotColour = 0xDEFFDE;
const char* const kFormatFailed =
    "This is not a log message -- You see this message because 'wxVsnprintf' failed.";

// A static inside a function exists from its first use, so a log call made while another file's
// globals are being set up still finds the lock.
std::recursive_mutex& logLock()
{
    static std::recursive_mutex lock;
    return lock;
}
// Created before main, so the first log call from any thread finds it.
[[maybe_unused]] std::recursive_mutex& g_logLockAtStart = logLock();

// These switches are read without the lock. Relaxed order is enough, as no other data is published
// through them.
std::atomic<bool> g_bLoggingOn{false};
std::atomic<kwxLogLevel> g_uLogLevel{10000}; // the toolkit's own default level
std::atomic<bool> g_bShiftHeld{false};

char g_messageBuffer[KWX_LOG_MESSAGE_BUFFER];
char g_rowBuffer[KWX_LOG_ROW_BUFFER];
// HTML-escaped copies of the message and of the source name: at most 6 bytes per character.
char g_escapedMessage[KWX_LOG_MESSAGE_BUFFER * 6];
char g_escapedSource[KWX_LOG_MESSAGE_BUFFER * 6];
// Which of the two row shades comes next; changed only under the lock.
bool g_bStripe = false;

// An indent of -1 marks a slot as free; a taken one starts at 0.
kwxLogThreadSlot g_slots[KWX_LOG_THREAD_SLOTS];
bool g_bSlotsInitialised = false;
// Slot 0 is white (all bits set); slots 1-7 come from the Microsoft C library generator seeded with
// the slot number, three draws per colour: (r mod 100) + 150 per component, red first.
unsigned slotColour(int slot)
{
    if (slot == 0)
        return 0xFFFFFFFFu;
    std::uint32_t state = static_cast<std::uint32_t>(slot);
    unsigned colour = 0;
    for (int component = 0; component < 3; ++component) {
        // Slot 1 draws 41, 18467 and 6334, which give 191, 217 and 184, so its colour is 0xBFD9B8.
        // Components lie between 150 and 249, which keeps the colours pale enough for dark text.
        state = state * 214013u + 2531011u;
        const unsigned r = (state >> 16) & 0x7FFF;
        colour = (colour << 8) | (r % 100 + 150);
    }
    return colour;
}

const LevelStyle& styleOf(kwxLogLevel level)
{
    for (const LevelStyle& style : kLevelStyles)
        if (style.level == level)
            return style;
    return kUnknownLevel;
}

// Copies text into out with &, <, >, " and ' replaced by entities: outside text must not become markup.
void escapeHtml(const char* text, char* out, size_t outSize)
{
    size_t used = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        const char* entity = nullptr;
        switch (*p) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        case '\'': entity = "&#39;"; break;
        default: break;
        }
        const size_t length = entity ? std::strlen(entity) : 1;
        // Leaves one byte for the final zero. An entity that does not fit is dropped whole, since
        // half of one would garble the row.
        if (used + length >= outSize)
            break;
        if (entity)
            std::memcpy(out + used, entity, length);
        else
            out[used] = *p;
        used += length;
    }
    out[used] = 0;
}

unsigned takeStripeColour(kwxLogLevel level)
{
    // A text dump gets the brighter shade whatever came before it, so two dumps in a row look
    // alike; the alternation then goes on from there.
    if (level == KWX_LOG_TEXTDUMP)
        g_bStripe = true;
    unsigned colour;
    if (g_bShiftHeld.load(std::memory_order_relaxed))
        colour = g_bStripe ? 0xFFFF88 : 0xEEEE88;
    else
        colour = g_bStripe ? 0xFFFFFF : 0xEEEEEE;
    g_bStripe = !g_bStripe;
    return colour;
}

void formatTime(char* out, size_t size)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // strftime leaves the buffer's contents undefined when it returns 0, so the text is made
    // empty.
    if (std::strftime(out, size, "%a %b %d %H:%M:%S %Y", &local) == 0)
        out[0] = 0;
}

// A printf format: its thirteen conversions must match the arguments in kwxLogFormatRow in order
// and type, and a literal percent sign is doubled.
const char* const kRowHead =
    "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%%\" bordercolor=\"#ffffff\" "
    "bgcolor = \"#%06x\"><tr>\n<td width=\"160\" %s>%s</td><td width=\"70\" %s>%s</td>"
    "<td width=\"%d\" bgcolor=\"#%6x\">%d</td><td bgcolor=\"#%6x\"><a title=\"%s (Line %d) {%d} "
    "Thrd: 0x%08x THIS_OF_ZDLOG\">";
const char* const kRowTail = "</a></td>\n</tr></table>\n\n";

} // namespace

// Each acquire needs its own release on the same thread, since a recursive lock counts them.
void kwxLogLockAcquire() { logLock().lock(); }
void kwxLogLockRelease() { logLock().unlock(); }

void kwxLogEnable(bool bOn) { g_bLoggingOn.store(bOn, std::memory_order_relaxed); }
bool kwxLogIsEnabled() { return g_bLoggingOn.load(std::memory_order_relaxed); }
void kwxLogSetLevel(kwxLogLevel level) { g_uLogLevel.store(level, std::memory_order_relaxed); }
kwxLogLevel kwxLogGetLevel() { return g_uLogLevel.load(std::memory_order_relaxed); }
void kwxLogSetShiftHeld(bool bHeld) { g_bShiftHeld.store(bHeld, std::memory_order_relaxed); }

bool kwxLogIsActive()
{
    // Tested before any formatting, so a log call costs little while logging is off or has no
    // target.
    return g_bLoggingOn.load(std::memory_order_relaxed) && kwxZDlog::activeTarget() != nullptr;
}

// The buffer is shared and the next message overwrites it: hold the lock from filling it until
// kwxLogFormatRow has read it.
char* kwxLogMessageBuffer() { return g_messageBuffer; }
const char* kwxLogRowBuffer() { return g_rowBuffer; }

void kwxLog(const char* sourceFile, int line, kwxLogLevel level, const char* format, ...)
{
    if (!kwxLogIsActive())
        return;
    kwxLogLockGuard lock;
    // Emptied first, so that a failed conversion which wrote nothing can be told from a message
    // that was merely too long.
    g_messageBuffer[0] = 0;
    va_list args;
    va_start(args, format);
    const int written = format ? std::vsnprintf(g_messageBuffer, sizeof g_messageBuffer, format, args) : 0;
    va_end(args);
    // vsnprintf returns the length it needed, so a long message also lands here; it stays, cut to
    // the buffer. Only an empty buffer is replaced by the failure text and raised to an error.
    if (written < 0 || written >= static_cast<int>(sizeof g_messageBuffer)) {
        if (g_messageBuffer[0] == 0) {
            std::snprintf(g_messageBuffer, sizeof g_messageBuffer, "%s", kFormatFailed);
            level = KWX_LOG_ERROR;
        }
        g_messageBuffer[sizeof g_messageBuffer - 1] = 0;
    }
    kwxLogFormatRow(sourceFile, line, level);
    // The row is built before this test, so a message above the set level still advances the
    // stripe and is left in the row buffer.
    if (level == KWX_LOG_NOSOUND || level > kwxLogGetLevel())
        return;
    // Asked again because the switch or the target may have changed since the first test, which
    // ran without the lock.
    if (kwxZDlog* target = kwxZDlog::activeTarget(); target && kwxLogIsEnabled())
        target->DoLog(level, g_rowBuffer, 0);
}

void kwxLogFormatRow(const char* sourceFile, int line, kwxLogLevel level)
{
    kwxLogLockGuard lock;
    const int slot = kwxLogGetThreadSlot();
    // When all slots are taken the thread still logs: no indent, its id read directly, and the
    // colour kept for that case.
    const int indent = slot >= 0 ? g_slots[slot].indent : 0;
    const std::uint32_t threadId = slot >= 0 ? g_slots[slot].threadId : kwxGetCurrentThreadId();
    const unsigned threadColour = kwxLogThreadColour(slot);
    const LevelStyle& style = styleOf(level);
    const unsigned stripeColour = takeStripeColour(level);
    // Such a message has used up a stripe and perhaps a slot, but the row buffer keeps the row
    // before it.
    if (level == KWX_LOG_NOSOUND)
        return;

    char timeText[64];
    formatTime(timeText, sizeof timeText);
    const char* textClass = style.bWhiteText ? kWhiteTextClass : "";
    escapeHtml(kwxLogFileNamePart(sourceFile), g_escapedSource, sizeof g_escapedSource);
    escapeHtml(g_messageBuffer, g_escapedMessage, sizeof g_escapedMessage);

    // A row that does not fit is cut inside the message, so it still closes its tags.
    const size_t tailLength = std::strlen(kRowTail);
    // The indent cell is 20 pixels per level plus one: 61 at level 3, and still 1 at level 0.
    int head = std::snprintf(g_rowBuffer, sizeof g_rowBuffer, kRowHead, style.rowColour, textClass, timeText,
                             textClass, style.word, indent * 20 + 1, threadColour, slot, stripeColour,
                             g_escapedSource, line, indent, threadId);
    if (head < 0)
        head = 0;
    const size_t room = sizeof g_rowBuffer - 1;
    // snprintf returns the length it wanted, which may exceed the buffer. The tail's bytes are set
    // aside first, the head is limited to the rest, and the message gets what then remains, so
    // head, message and tail together end at least one byte before the buffer does.
    size_t used = std::min(static_cast<size_t>(head), room - tailLength);
    const size_t messageLength = std::min(std::strlen(g_escapedMessage), room - tailLength - used);
    std::memcpy(g_rowBuffer + used, g_escapedMessage, messageLength);
    used += messageLength;
    std::memcpy(g_rowBuffer + used, kRowTail, tailLength);
    g_rowBuffer[used + tailLength] = 0;
}

void kwxLogInitThreadSlots()
{
    kwxLogLockGuard lock;
    if (g_bSlotsInitialised)
        return;
    // Marks the slots as free and gives them their fixed colours; the functions that use the table
    // call this first, so no start-up call is needed.
    for (int slot = 0; slot < KWX_LOG_THREAD_SLOTS; ++slot)
        g_slots[slot] = {0, -1, slotColour(slot)};
    g_bSlotsInitialised = true;
}

void kwxLogResetThreadSlots()
{
    kwxLogLockGuard lock;
    // Forgets which thread owns which slot. Call it with no kwxScopeTrace open, as those keep
    // their slot number and lower its indent when they end.
    g_bSlotsInitialised = false;
    kwxLogInitThreadSlots();
}

int kwxLogGetThreadSlot()
{
    kwxLogLockGuard lock;
    kwxLogInitThreadSlots();
    const std::uint32_t threadId = kwxGetCurrentThreadId();
    // The whole table is searched for the thread's own slot before a free one is taken; otherwise
    // a thread could end up with two.
    for (int slot = 0; slot < KWX_LOG_THREAD_SLOTS; ++slot)
        if (g_slots[slot].indent != -1 && g_slots[slot].threadId == threadId)
            return slot;
    for (int slot = 0; slot < KWX_LOG_THREAD_SLOTS; ++slot)
        if (g_slots[slot].indent == -1) {
            g_slots[slot].threadId = threadId;
            g_slots[slot].indent = 0;
            return slot;
        }
    return -1;
}

int kwxLogAddIndent(int slot, int delta)
{
    // A thread without a slot passes -1 and simply has no indent.
    if (slot < 0 || slot >= KWX_LOG_THREAD_SLOTS)
        return 0;
    // Only the slot's own thread changes its indent, but other threads read every slot under the lock (looking
    // for their own): the change takes it too.
    kwxLogLockGuard lock;
    // Calls must balance: an indent brought down to -1 would mark the slot as free.
    g_slots[slot].indent += delta;
    return g_slots[slot].indent;
}

unsigned kwxLogThreadColour(int slot)
{
    if (slot < 0 || slot >= KWX_LOG_THREAD_SLOTS)
        return kNoSlotColour;
    kwxLogInitThreadSlots();
    return g_slots[slot].colour;
}

const char* kwxLogFileNamePart(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const char* part = path;
    // The scan starts at the second character, so "src/log.cpp" gives "log.cpp" while "/log.cpp"
    // stays whole. Testing *path first keeps it from reading past the end of an empty string.
    for (const char* p = path + 1; *path && *p; ++p)
        if (*p == '/' || *p == '\\')
            part = p + 1;
    return part;
}

std::string kwxLogProcessorName()
{
    kwxCpuidRegs leaf0, leaf1;
    if (!kwxCpuid(0, leaf0) || !kwxCpuid(1, leaf1))
        return "generic";
    char vendor[13];
    // The vendor text comes in the order EBX, EDX, ECX: "Genu", "ineI", "ntel".
    std::memcpy(vendor, &leaf0.ebx, 4);
    std::memcpy(vendor + 4, &leaf0.edx, 4);
    std::memcpy(vendor + 8, &leaf0.ecx, 4);
    vendor[12] = 0;
    if (std::strcmp(vendor, "GenuineIntel") != 0)
        return "generic";
    // Only the four base family bits are read; the extended family is not added.
    const unsigned family = (leaf1.eax >> 8) & 0xF;
    const bool mmx = leaf1.edx & (1u << 23), fxsr = leaf1.edx & (1u << 24);
    const bool sse = leaf1.edx & (1u << 25), sse2 = leaf1.edx & (1u << 26);
    const bool sse3 = leaf1.ecx & 1u, ssse3 = leaf1.ecx & (1u << 9);
    switch (family) {
    case 5:
        return mmx ? "pentium_MMX" : "pentium";
    case 6:
        if (!fxsr)
            return mmx ? "pentium_ii" : "pentium_pro";
        // Newer features are tested first because a processor that has them has the older ones as
        // well; testing SSE first would call them all "pentium_iii".
        if (sse3 || ssse3)
            return "pentium_4_sse3";
        if (sse2)
            return "pentium_m";
        return sse ? "pentium_iii" : "pentium_ii";
    case 15:
        if (sse3)
            return "pentium_4_sse3";
        return sse2 ? "pentium_4" : "generic";
    default:
        return "generic";
    }
}

// The two pointers are kept, not the texts, and are printed again at the end, so both must outlive
// the object. The indent goes up before the entry line, and the destructor lowers it after the
// leaving line, so both stand at the inner level: 1 for a thread that was at 0.
kwxScopeTrace::kwxScopeTrace(const char* sourceFile, int line, const char* scopeName)
    : m_pScopeName(scopeName), m_pSourceFile(sourceFile), m_iLine(line), m_iSlot(-1)
{
    kwxLogInitThreadSlots();
    m_iSlot = kwxLogGetThreadSlot();
    kwxLogAddIndent(m_iSlot, +1);
    if (m_pScopeName)
        kwxLog(m_pSourceFile, m_iLine, KWX_LOG_VERBOSE, "-> Entering scope \"%s\"", m_pScopeName);
    else
        kwxLog(m_pSourceFile, m_iLine, KWX_LOG_VERBOSE, "-> Entering scope");
}

kwxScopeTrace::~kwxScopeTrace()
{
    if (m_pScopeName)
        kwxLog(m_pSourceFile, m_iLine, KWX_LOG_VERBOSE, "<- Leaving scope \"%s\"", m_pScopeName);
    else
        kwxLog(m_pSourceFile, m_iLine, KWX_LOG_VERBOSE, "<- Leaving scope");
    // Done whether or not logging is on, so switching it in the middle of a scope cannot unbalance
    // the indent.
    kwxLogAddIndent(m_iSlot, -1);
}
