#pragma once

class TConnection;

// Rows of real length for the lists and fields of every screen: customers with a double surname
// („Müller-Lüdenscheidt, Anna-Katharina“) and a street of 40 characters, a contact's and a
// customer's remark of a sentence, today's day list with both customers in changing rooms at
// lockers, prescriptions, a contract with its invoices, a course interval led by an instructor of
// a double name with its participants, a doctor, an insurer, staff, an appointment and a document.
// Expects the seed (location 1) and an empty database otherwise.
void InsertRowsOfRealLength(TConnection& connection);
