// What the local services panel's edit fields show and how a group's fields
// become settings: texts trimmed, ports read as a positive decimal prefix
// with a default in place of anything unusable.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "svc/local_service.h"

namespace zel::svc {

// Spaces, tabs, carriage returns and line feeds removed at both ends.
std::string trimField(std::string_view text);

// The decimal integer at the start of `text` (leading blanks skipped, an
// optional sign, reading stops at the first non-digit, no digits read as 0).
// A value below 1 or above 65535 gives `fallback`: no service is ever told to
// listen on a port number the system would cut short.
int portFieldValue(std::string_view text, int fallback);

// The text a field starts with: its setting, ports in decimal ("" for an
// unknown id).
std::string initialFieldText(const MasterSettings& s, int fieldId);

// Stores the fields of one group into the settings; `fieldText` gives a
// field's current text (UTF-8) by id. Saving is the caller's.
using FieldTextReader = std::function<std::string(int fieldId)>;
void storeGroupFields(MasterSettings& s, LocalService service, const FieldTextReader& fieldText);

// The setting a group's file dialog starts from ("" for a group without one).
std::string browseStartName(const MasterSettings& s, LocalService service);

} // namespace zel::svc
