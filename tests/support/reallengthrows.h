#pragma once

class TConnection;

// Rows of real length for the lists and fields of every screen: customers with a double surname
// („Müller-Lüdenscheidt, Anna-Katharina“) and a street of 40 characters, a contact's and a
// customer's remark of a sentence, today's day list with both customers in changing rooms (one of
// a long name) at lockers, prescriptions of a doctor with a long name, released for billing at a
// time of the day, a contract with its invoices, a course interval led by an instructor of a
// double name with its participants, an insurer, staff, an appointment and a document.
// Expects the seed (location 1) and an empty database otherwise.
void InsertRowsOfRealLength(TConnection& connection);
