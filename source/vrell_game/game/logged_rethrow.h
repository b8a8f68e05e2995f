// Raises a caught error again after logging it on the error debug type, both with the text
// "<place> error [<cause>]\n", the place in the given layout of "util/diagnostics.h".
#pragma once

#include <exception>
#include <string>

#include "platform/common/korvane_runtime_error.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

#define KORVANE_LOG_AND_RETHROW(layout, cause)                                                     \
  do {                                                                                             \
    const std::string loggedErrorText =                                                            \
        ::Shared::Util::formatText(layout " error [%s]\n", KORVANE_LOCATION_ARGS, (cause).what()); \
    ::Shared::Util::SystemFlags::handleDebug(::Shared::Util::SystemFlags::debugError, "%s",        \
                                             loggedErrorText.c_str());                             \
    throw ::Shared::Platform::korvane_runtime_error(loggedErrorText,                               \
                                                    ::Shared::Platform::carriesStackTrace(cause)); \
  } while (false)
