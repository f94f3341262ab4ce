#pragma once

#include "core/startup/schemaupgrade.h"

#include <QStringList>

class TConnection;

// An upgrade step's work on the customer overview's search index (db/schema/35_customer_search.sql):
// every customer and contact entry whose pieces differ from what the triggers derive from its texts
// gets them derived again. A piece no current text of its row holds (compared as bytes, as the
// triggers compare a change), or whose row is gone or names another owner, goes; a row that lacks a
// piece of its texts gets every missing one, in the order the insert trigger writes them.
//
// Nothing here uses a recursive query: the server loses rows of one whose temporary table outgrows
// memory, without an error. Each row's positions come from a join with a sequence of the server
// (seq_1_to_N), and the work goes by key ranges of a few hundred rows, read without a lock and
// compared on the server; the rows found are written in a short transaction of their own, their
// customer or contact entry locked first as the triggers lock them, so a desk saving beside it waits
// milliseconds. After each range Progress hears how far the work is and may stop it (then
// TSchemaUpgradeStopped): everything written so far is committed and the index is as whole as before.
// A deadlock with another workstation's save runs the range's transaction again. Tells nothing.
QStringList RederiveSearchPieces(TConnection& Connection, const TStepProgress& Progress);
