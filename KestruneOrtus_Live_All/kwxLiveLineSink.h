// Where the standalone program's start-up progress lines go (the splash window while it exists).
// The audio and MIDI sides write through it on the GUI thread; a null sink means no splash.
#pragma once

#include <string>

class kwxLiveLineSink {
public:
    virtual ~kwxLiveLineSink() = default;
    virtual void addLine(const std::string& line) = 0;
    virtual void replaceLastLine(const std::string& line) = 0;
};
