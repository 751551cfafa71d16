// Runs a check as an unprivileged user (nobody), for the cases that root would pass anyway: writes into
// folders the user may not write. Used by the file tests on the test's own thread.
#pragma once

#include <functional>

enum class kwxUnprivilegedResult { Passed, Failed, NotRun };

// Forks; the child drops to uid/gid 65534, runs check and reports its answer. When the test already runs
// as another user than root, check runs in place. NotRun when the user could not be dropped.
kwxUnprivilegedResult kwxRunUnprivileged(const std::function<bool()>& check);
