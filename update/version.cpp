/*
 * Defines the version text from a macro the build has to supply.
 */
#include "update/version.h"

#ifndef ZEL_PRODUCT_VERSION
#error "ZEL_PRODUCT_VERSION must come from the build (the project version)"
#endif

namespace zel {

const std::string_view currentVersion = ZEL_PRODUCT_VERSION;

} // namespace zel
