// Compiled with the widgets' include path only, as any page is: it must not find the program's composition root.
#include "app/initial_binding.h"
