// The session log: the HTML file "Session.htm" that receives one row per message while logging is on (a second
// process logging meanwhile writes "Session-2.htm"). Installed as the toolkit's log target by the engine; rows
// arrive from any thread under the log lock.
#pragma once

#include "kwxLog.h"

#include <wx/log.h>

#include <ctime>
#include <string>

class kwxZDlog : public wxLog {
public:
    kwxZDlog(const std::string& title, const std::string& path);
    ~kwxZDlog() override;

    // Appends one row; a level below 20 is a toolkit message that is first formatted into a row.
    void DoLog(kwxLogLevel level, const char* text, std::time_t timeStamp);

    static bool exists();
    // The file written: the path asked for, or its first numbered name that no other running process writes.
    const std::string& path() const { return m_path; }

    // Installs log as the active target of the toolkit and of kwxLog, deleting the one it replaces.
    // Null removes the target (deleting it).
    static void install(kwxZDlog* log);
    static kwxZDlog* activeTarget();

protected:
    // The toolkit's own messages (wx 3 calls these in place of DoLog): each becomes one row at its own level,
    // with the toolkit's text as it was given (no time or level prefix of the toolkit's formatter).
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
    void DoLogTextAtLevel(wxLogLevel level, const wxString& msg) override;

private:
    void writeToolkitRow(kwxLogLevel level, const char* text);
    void appendRow(const char* row);
    void writeFooter();

    std::string m_path;
    bool m_bClaimed = false; // this process holds the file's lock for this log
};

// Writes the bytes of text (no terminator) at the file's current position.
bool kwxZDlogWriteString(int fd, const std::string& text);

// Turns logging on with a new session log at path (the engine's start-up step), or off.
void kwxLogStartSession(const std::string& title, const std::string& path);
void kwxLogStopSession();
// The toolkit belongs to the host (a plug-in beside a host's own toolkit): from now on the session log neither
// replaces the toolkit's log target nor switches its logging, which are the host's.
void kwxLogLeaveToolkitToHost();
