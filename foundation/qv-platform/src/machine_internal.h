// Private to the machine back ends: the product type, shaped as the
// system's call, under the edition of qv/platform/machine.h.
#pragma once

#include <cstdint>

#include "qv/platform/machine.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// The product type of the running edition, as GetProductInfo gives it
// (PRODUCT_PROFESSIONAL 48, ...); 0 (PRODUCT_UNDEFINED) when unknown.
Result<std::uint32_t, WindowsError> product_type();

// The edition of a product type.
WindowsEdition edition_of_product_type(std::uint32_t product_type);

}  // namespace qv::platform
