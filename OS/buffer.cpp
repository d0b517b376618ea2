// The data buffer every menu command moves its data through. It lives in the
// program's data segment so the controller can reach it by physical address.
#include "OS/os.h"

dos::static_array<unsigned char, kBufferSize> buffer;
