#pragma once

class TOstraBenutzerClass;
class TOstraHelperClass;

// The helper object a master-data screen works with: its own, else the program's; raises
// when there is none.
TOstraHelperClass& MasterdataHelper(TOstraHelperClass* Own);
// The user the screen works for, nullptr when nobody is logged in.
const TOstraBenutzerClass* MasterdataUser(TOstraHelperClass* Own);
