// Randomized modules of one effect family, for a differential comparison with a reference player:
// the same seed always gives the same modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/xmtests/modules.h"

namespace xmtests {

// Names of the effect families RandomModules knows, in a fixed order.
std::vector<std::string> RandomFamilies();

// `count` modules of `family`, named FAMILY_SEED_N; empty when the family is unknown.
std::vector<NamedModule> RandomModules(const std::string& family, uint32_t seed, int count);

}  // namespace xmtests
