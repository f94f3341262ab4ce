-- A centre's rows in a database of an earlier version: customers with contact entries at two
-- locations, insurers, cards, prescriptions with visits and a partial billing. Every earlier
-- schema takes them as they are.
INSERT INTO tab_standorte (Standort_ID, BezeichnungKurz, Bezeichnung, BezeichnungLang) VALUES
    (2, 'Nord', 'Nord', 'Nord');
INSERT INTO tab_orte (Ort_ID, PLZ, Ort) VALUES (1, '01067', 'Dresden');
INSERT INTO tab_kunden (Kunden_ID, StandortID, Anrede_ID, Name_1, Name_2, Strasse, Ort_ID, IstAktiv) VALUES
    ('KN00000001', 1, 1, 'Anna', 'Adler', 'Hauptstraße 1', 1, 1),
    ('KN00000002', 1, 1, 'Bernd', 'Bauer', 'Ringstraße 2', 1, 1),
    ('KN00000003', 1, 1, 'Carl', 'Cäsar', 'Markt 3', 1, 1),
    ('KN00000001', 2, 1, 'Dora', 'Dorn', 'Nordweg 4', 1, 1);
INSERT INTO tab_kunden_details (Kunden_ID, StandortID) VALUES
    ('KN00000001', 1), ('KN00000002', 1), ('KN00000003', 1), ('KN00000001', 2);
INSERT INTO tab_kontakte (Kontakt_ID, StandortID, KAM_ID, Kontaktart_ID, Kontakt) VALUES
    ('KT00000001', 1, 'KN00000002', 1, '0351 4711815'),
    ('KT00000002', 2, 'KN00000001', 1, '0351 9999999');
INSERT INTO tab_krankenkassen_daten (KassenNr, KK_Name) VALUES
    ('101575519', 'AOK Plus'), ('104940005', 'Barmer'), ('108310400', 'AOK Niedersachsen');
INSERT INTO tab_kundendaten_kvk (KVK_ID, StandortID, PatientenNr, KK_Nummer) VALUES
    ('KV00000001', 1, 'KN00000001', '101575519'),
    ('KV00000002', 1, 'KN00000002', '104940005'),
    ('KV00000003', 1, 'KN00000003', '108310400'),
    ('KV00000001', 2, 'KN00000001', '101575519');
INSERT INTO tab_rezepte (Rezept_ID, StandortID, Kunden_ID, RezeptArtID, Anzahl, KVK_ID, GueltigAb, GueltigBis,
    Ausstellungsdatum) VALUES
    ('RR00000001', 1, 'KN00000001', 1, 50, 'KV00000001', '2024-01-01', '2099-12-31', '2023-12-20'),
    ('RR00000002', 1, 'KN00000002', 1, 50, 'KV00000002', '2024-01-01', '2099-12-31', '2023-12-20'),
    ('FR00000003', 1, 'KN00000003', 2, 50, 'KV00000003', '2024-01-01', '2099-12-31', '2023-12-20'),
    ('RR00000001', 2, 'KN00000001', 1, 50, 'KV00000001', '2024-01-01', '2099-12-31', '2023-12-20');
-- Three attendances and an absence of Anna's, billed partially up to 31 January; one of Dora's.
INSERT INTO tab_besuchsverlauf (Verlauf_ID, StandortID, RKV_ID, Datum, Leistung) VALUES
    ('BV00000001', 1, 'RR00000001', '2024-01-10 10:00:00', 2),
    ('BV00000002', 1, 'RR00000001', '2024-01-17 10:00:00', 2),
    ('BV00000003', 1, 'RR00000001', '2024-02-07 10:00:00', 2),
    ('BV00000004', 1, 'RR00000001', '2024-02-14 10:00:00', 128),
    ('BV00000001', 2, 'RR00000001', '2024-01-11 10:00:00', 2);
INSERT INTO tab_rezepte_ar (Rezept_ID, Standort_ID, AR_Bis, Stufe, AR_Datum) VALUES
    ('RR00000001', 1, '2024-01-31', 'TA', '2024-02-02 09:00:00');
