#pragma once

// The login dialog is the one caller allowed to load the table names.
#include "core/form_login.h"
