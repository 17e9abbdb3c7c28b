// A stand-in header: the include checker only sees that it exists.
#pragma once
