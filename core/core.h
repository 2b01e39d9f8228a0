// The core layer: the configuration, the request, response and error records,
// text/JSON/file helpers and password hashing, linked into both programs.
//
// Ownership: everything here is a plain value owned by whoever holds it; the functions
// own nothing beyond their call. core/testing.h is support for the tests, not part of
// this face.
//
// Threads: nothing here keeps mutable state, so every function may be called from any
// thread; a Config is read by any number of threads or changed by one.
#pragma once

#include "core/config.h"
#include "core/error.h"
#include "core/file.h"
#include "core/http.h"
#include "core/json.h"
#include "core/password.h"
#include "core/text.h"
