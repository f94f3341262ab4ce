#pragma once

// The login dialog is the one caller allowed to load the table names.
#include "core/startup/form_login.h"
