// The core layer: the request, response and error records, text/JSON/file helpers and
// password hashing, linked into both programs. Nothing here keeps mutable state, so
// every function may be called from any thread.
#pragma once

#include "core/config.h"
#include "core/error.h"
#include "core/file.h"
#include "core/http.h"
#include "core/json.h"
#include "core/password.h"
#include "core/text.h"
