#pragma once
// Every database engine whose client library the build found.

namespace rastolin {

// Registers them with the loaders' factory (output/load/Loaders.h); the
// program then links their client libraries. Calling it again changes nothing.
void registerBuiltEngines();

} // namespace rastolin
