// The rack's answers to the engine's hooks (kwxRackHooks): installed when the rack's panels or file question are
// linked into a program. Idempotent; any thread before the first editor.
#pragma once

void kwxInstallRackHooks();
