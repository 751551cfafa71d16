// The generator's steps: each writes its share of the data folder through staged folders.
// Run in table order by the data-folder generator's main, on its one thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct kwxDatagenContext {
    std::filesystem::path dataFolder;
    std::filesystem::path docsFolder; // docs/ of the sources: userguide.md and modules/<catalogue name>.md
};

struct kwxDatagenStep {
    const char* name;
    void (*run)(const kwxDatagenContext& context);
};

const std::vector<kwxDatagenStep>& kwxDatagenSteps();

void kwxDatagenImpulses(const kwxDatagenContext& context);
void kwxDatagenReverbs(const kwxDatagenContext& context);
void kwxDatagenGuide(const kwxDatagenContext& context);
void kwxDatagenOptions(const kwxDatagenContext& context);
void kwxDatagenSkin(const kwxDatagenContext& context);
void kwxDatagenBank(const kwxDatagenContext& context);
void kwxDatagenTweak(const kwxDatagenContext& context);
void kwxDatagenTweakPictures(const kwxDatagenContext& context);

// The guide's text: docs/userguide.md with a section per catalogue module at the modules marker, each naming
// every stock parameter its module answers. scratch: a folder the engine that makes the modules may use.
std::string kwxAssembleGuideMarkdown(const std::filesystem::path& docsFolder, const std::filesystem::path& scratch);
