// Test aid: switches the process's number locale to a comma-decimal one (de_DE.UTF-8, which tools/setup.sh
// generates) for as long as it lives, and puts the previous one back. Any thread; tests only.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

class kwxCommaLocale {
public:
    kwxCommaLocale() : m_previous(std::setlocale(LC_NUMERIC, nullptr))
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_NUMERIC, name) == nullptr)
                continue;
            // A locale of that name that still writes a point would test nothing.
            if (std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                m_name = name;
                std::cout << "[ locale   ] LC_NUMERIC " << m_name << " (decimal comma)" << std::endl;
                return;
            }
        }
        restore();
    }
    ~kwxCommaLocale() { restore(); }
    kwxCommaLocale(const kwxCommaLocale&) = delete;
    kwxCommaLocale& operator=(const kwxCommaLocale&) = delete;

    bool isActive() const { return !m_name.empty() && !m_bRestored; }
    const std::string& name() const { return m_name; }
    void restore()
    {
        if (m_bRestored)
            return;
        std::setlocale(LC_NUMERIC, m_previous.c_str());
        m_bRestored = true;
    }
    // With CI set, a test that cannot switch fails; by hand it is skipped.
    static bool isRequired() { return std::getenv("CI") != nullptr; }
    static const char* reason()
    {
        return "no comma-decimal locale (de_DE.UTF-8) is installed: tools/setup.sh run as root generates it";
    }

private:
    std::string m_previous;
    std::string m_name;
    bool m_bRestored = false;
};

// In a test body: declares `scope` switched to the comma-decimal locale, or fails (CI set) or skips the test with
// the reason printed.
#define KWX_SWITCH_TO_COMMA_LOCALE(scope)                                                                             \
    kwxCommaLocale scope;                                                                                              \
    if (!scope.isActive()) {                                                                                           \
        if (kwxCommaLocale::isRequired())                                                                              \
            FAIL() << kwxCommaLocale::reason();                                                                        \
        GTEST_SKIP() << kwxCommaLocale::reason();                                                                      \
    }
