# The support library below the stores and readers (log, message boxes, registry, files, text, byte cursors,
# preferences) and the bank stores, as the fuzz and ThreadSanitizer trees build them from the sources, with the
# include folders they need. Included with KWX_ROOT set to the source root.
set(KWX_SUPPORT_SOURCE_GLOBS
  ${KWX_ROOT}/platform/kwxModuleFile.cpp
  ${KWX_ROOT}/platform/kwxProcessorInfo.cpp
  ${KWX_ROOT}/platform/kwxRegistry.cpp
  ${KWX_ROOT}/platform/kwxThreadId.cpp
  ${KWX_ROOT}/primitives/kwxLog/*.cpp
  ${KWX_ROOT}/primitives/kwxMessage/*.cpp
  ${KWX_ROOT}/primitives/kwxByteCursor/*.cpp
  ${KWX_ROOT}/primitives/kwxTextFile/*.cpp
  ${KWX_ROOT}/primitives/kwxmmFileHandling/*.cpp
  ${KWX_ROOT}/primitives/kwxPref/*.cpp
  ${KWX_ROOT}/primitives/kwxAudioPlugin/engine/kwxBankEditing.cpp
  ${KWX_ROOT}/primitives/kwxAudioPlugin/engine/kwxPresetManager.cpp)
set(KWX_SUPPORT_INCLUDE_DIRS ${KWX_ROOT} ${KWX_ROOT}/platform ${KWX_ROOT}/primitives ${KWX_ROOT}/primitives/kwxDspBase
    ${KWX_ROOT}/primitives/kwxAudioPlugin ${KWX_ROOT}/primitives/kwxAudioPlugin/engine
    ${KWX_ROOT}/primitives/kwxAudioPlugin/rack)
