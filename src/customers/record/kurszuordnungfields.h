#pragma once

class TDataSet;

// The calculated fields of a course-assignment row: Uhrzeit and Tag (short weekday) from
// Kurstag, GueltigBis the earliest of the ends VOEnde, KSEnde, KuzuEnde and Kursende (on equal
// dates the first of them in this order), and TED the kind of that end: "VO" for a
// prescription, "VT" for a contract, "KI" for the interval, "TN" for the assignment itself,
// "KU" for the course, "--" without any end. Missing fields are left out; no data set, nothing.
void CalcKurszuordnungFields(TDataSet* DataSet);
