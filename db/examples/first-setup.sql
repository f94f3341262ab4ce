-- An example of the settings no screen writes, for location 1 of a fresh database (after
-- db/seed.sql). docs/first-setup.md describes each of them. The file can be loaded again: every
-- row is added or set back to the values below.
--
--   mariadb --no-defaults -S .run/db/mysqld.sock quorvel < db/examples/first-setup.sql
--
-- Every value marked PLATZHALTER is made up: enter the centre's own before the first real billing
-- run or direct debit. The IBAN and the creditor id are the published test values that no bank
-- accepts.

-- The location's address, shown in the list of locations. The place is looked up by postal code
-- and name and added when missing (numbered as the places dialog numbers them). A location without
-- an address takes the next free address id of the location (AD00000001 on a fresh database), so
-- an address a customer already has is never overwritten; loaded again, the file sets the same row.
-- PLATZHALTER: Straße, Postleitzahl und Ort des Standorts eintragen.
INSERT INTO `tab_orte` (`Ort_ID`, `PLZ`, `Ort`)
SELECT IFNULL(MAX(`Ort_ID`), 100000) + 1, '12345', 'Musterstadt' FROM `tab_orte`
HAVING NOT EXISTS (SELECT 1 FROM `tab_orte` `o` WHERE `o`.`PLZ` = '12345' AND `o`.`Ort` = 'Musterstadt');

UPDATE `tab_standorte`
SET `Adress_ID` = (SELECT CONCAT('AD', LPAD(IFNULL(MAX(CAST(RIGHT(`a`.`Adress_ID`, 8) AS SIGNED)), 0) + 1, 8, '0'))
                   FROM `tab_adressen` `a` WHERE `a`.`StandortID` = 1)
WHERE `Standort_ID` = 1 AND IFNULL(`Adress_ID`, '') = '';

INSERT INTO `tab_adressen` (`Adress_ID`, `StandortID`, `Strasse`, `istArchiv`)
SELECT `s`.`Adress_ID`, 1, 'Musterstraße 1', 0 FROM `tab_standorte` `s`
WHERE `s`.`Standort_ID` = 1
  AND NOT EXISTS (SELECT 1 FROM `tab_adressen` `a` WHERE `a`.`Adress_ID` = `s`.`Adress_ID` AND `a`.`StandortID` = 1 AND `a`.`istArchiv` = 0);

UPDATE `tab_adressen` `a`
INNER JOIN `tab_standorte` `s` ON `s`.`Adress_ID` = `a`.`Adress_ID` AND `s`.`Standort_ID` = 1
SET `a`.`Strasse` = 'Musterstraße 1',
    `a`.`Ort_ID` = (SELECT `Ort_ID` FROM `tab_orte` WHERE `PLZ` = '12345' AND `Ort` = 'Musterstadt' ORDER BY `Ort_ID` LIMIT 1)
WHERE `a`.`StandortID` = 1 AND `a`.`istArchiv` = 0;

-- The provider's IK, one row per prescription kind (1 Rehasport, 2 Funktionstraining). A new
-- prescription takes the one active IK of its kind and location; IK_ID 1 numbers the receipts
-- from 01000001.
-- PLATZHALTER: eigene IK (9 Ziffern), Beschreibung und Namen des Leistungserbringers eintragen.
INSERT INTO `tab_iknummern`
    (`IK_lfd`, `Standort_ID`, `RezeptArtID`, `IK_Nummer`, `Beschreibung`, `IK_Modus`, `istAktiv`, `IK_ID`,
     `AnzeigeRE`)
VALUES
    (1, 1, 1, '123456780', 'Rehasport (Beispiel)', 0, 1, 1, 'Beispiel-Reha GmbH'),
    (2, 1, 2, '123456780', 'Funktionstraining (Beispiel)', 0, 1, 1, 'Beispiel-Reha GmbH')
ON DUPLICATE KEY UPDATE
    `RezeptArtID` = VALUES(`RezeptArtID`), `IK_Nummer` = VALUES(`IK_Nummer`),
    `Beschreibung` = VALUES(`Beschreibung`), `IK_Modus` = VALUES(`IK_Modus`),
    `istAktiv` = VALUES(`istAktiv`), `IK_ID` = VALUES(`IK_ID`), `AnzeigeRE` = VALUES(`AnzeigeRE`);

-- The location's tariff area (a whole number) that the billing runs send to the billing centres.
-- PLATZHALTER: den Tarifbereich des Standorts eintragen.
INSERT INTO `systab_global_values` (`name`, `value`, `Standort_ID`)
VALUES ('TARIFBEREICH', '99', 1)
ON DUPLICATE KEY UPDATE `value` = VALUES(`value`);

-- Digital signatures at the location: any row whose name begins with SIG switches them on.
-- SIG_IK + IK: the provider's address printed on participation confirmations and consent forms.
-- PLATZHALTER: IK im Namen und Anschrift des Leistungserbringers eintragen.
INSERT INTO `systab_global_values` (`name`, `value`, `Standort_ID`)
VALUES ('SIG_IK123456780', 'Beispiel-Reha GmbH\nMusterstraße 1\n12345 Musterstadt', 1)
ON DUPLICATE KEY UPDATE `value` = VALUES(`value`);

-- Changing rooms (Geschlecht 1 men, 2 women, 3 everybody) and their lockers for the day list.
-- PLATZHALTER: eigene Räume und Schranknummern eintragen.
INSERT INTO `tab_umkleiden` (`Umkleide_ID`, `Standort_ID`, `Bezeichnung`, `Geschlecht`, `Gesperrt`)
VALUES
    ('U1', 1, 'Umkleide Herren', 1, 0),
    ('U2', 1, 'Umkleide Damen', 2, 0),
    ('U3', 1, 'Familienumkleide', 3, 0)
ON DUPLICATE KEY UPDATE
    `Bezeichnung` = VALUES(`Bezeichnung`), `Geschlecht` = VALUES(`Geschlecht`), `Gesperrt` = VALUES(`Gesperrt`);

INSERT INTO `tab_schraenke` (`Schrank_ID`, `Umkleide_ID`, `Standort_ID`, `gesperrt`)
VALUES
    ('101', 'U1', 1, 0), ('102', 'U1', 1, 0), ('103', 'U1', 1, 0),
    ('201', 'U2', 1, 0), ('202', 'U2', 1, 0), ('203', 'U2', 1, 0),
    ('301', 'U3', 1, 0), ('302', 'U3', 1, 0)
ON DUPLICATE KEY UPDATE `gesperrt` = VALUES(`gesperrt`);

-- Course places of the location for the course planner and editor; Kursort_ID is unique over
-- all locations.
-- PLATZHALTER: eigene Kursorte eintragen.
INSERT INTO `tab_kursorte` (`Kursort_ID`, `Bezeichnung`, `Standort_ID`)
VALUES
    (1, 'Gymnastikraum', 1),
    (2, 'Bewegungsbad', 1)
ON DUPLICATE KEY UPDATE `Bezeichnung` = VALUES(`Bezeichnung`), `Standort_ID` = VALUES(`Standort_ID`);

-- The contract provider with its account. Provider accounts are always rows of location 1 with
-- the provider in KLM_ID. BK00000001 is free on a fresh database; the customers' accounts entered
-- later at location 1 are numbered after it.
-- PLATZHALTER: Name, Anschrift und Konto des Anbieters eintragen.
-- Bank code and account number give the IBAN, here the test IBAN DE89370400440532013000.
INSERT INTO `tab_bankverbindungen`
    (`BK_ID`, `Standort_ID`, `KLM_ID`, `BLZ`, `Kontonummer`, `Kontoinhaber`, `Beschreibung`, `aktive`)
VALUES ('BK00000001', 1, 'DL00000001', 37040044, '0532013000', 'Beispiel-Reha GmbH', 'Beitragskonto', 1)
ON DUPLICATE KEY UPDATE
    `KLM_ID` = VALUES(`KLM_ID`), `BLZ` = VALUES(`BLZ`), `Kontonummer` = VALUES(`Kontonummer`),
    `Kontoinhaber` = VALUES(`Kontoinhaber`), `Beschreibung` = VALUES(`Beschreibung`), `aktive` = VALUES(`aktive`);

INSERT INTO `tab_vertrag_dienstleister` (`Dienstleister_ID`, `Name_1`, `Name_2`, `Strasse`, `Ort_ID`, `BK1_ID`)
VALUES ('DL00000001', 'Beispiel-Reha', 'GmbH', 'Musterstraße 1', NULL, 'BK00000001')
ON DUPLICATE KEY UPDATE
    `Name_1` = VALUES(`Name_1`), `Name_2` = VALUES(`Name_2`), `Strasse` = VALUES(`Strasse`),
    `Ort_ID` = VALUES(`Ort_ID`), `BK1_ID` = VALUES(`BK1_ID`);

-- The creditor id of the provider account for SEPA direct debits: name GID_<provider>_<account>.
-- PLATZHALTER: die von der Bundesbank erteilte Gläubiger-ID eintragen (hier die Test-ID).
INSERT INTO `systab_global_values` (`name`, `value`, `Standort_ID`)
VALUES ('GID_DL00000001_BK00000001', 'DE98ZZZ09999999999', 0)
ON DUPLICATE KEY UPDATE `value` = VALUES(`value`);

-- The services contract models and contracts can grant (Typ 0).
INSERT INTO `tab_vertrag_dienstleistungen` (`Dienstleistung_ID`, `Bezeichnung`, `Typ`)
VALUES
    (1, 'Gerätetraining', 0),
    (2, 'Kursangebot', 0),
    (3, 'Sauna', 0)
ON DUPLICATE KEY UPDATE `Bezeichnung` = VALUES(`Bezeichnung`), `Typ` = VALUES(`Typ`);

-- Cost reasons of contract costs (0, "(sonstige Kosten)", needs no row).
INSERT INTO `tab_vertraege_kostengruende` (`Kosten_Grund`, `Bezeichnung`)
VALUES
    (1, 'Mitgliedsbeitrag'),
    (2, 'Aufnahmegebühr')
ON DUPLICATE KEY UPDATE `Bezeichnung` = VALUES(`Bezeichnung`);

-- An insurer with the IK under which it is billed (KassenNrAR, 7 or 9 digits). The insurers
-- directory enters number, name and address but not this IK; the statement adds the insurer when
-- it is missing and otherwise sets only its billing IK, so it can follow the screen or precede it.
-- PLATZHALTER: Kassennummer, Name und Abrechnungs-IK jeder eigenen Kasse eintragen.
INSERT INTO `tab_krankenkassen_daten` (`KassenNr`, `KK_Name`, `KassenNrAR`)
VALUES ('1234567', 'Beispielkasse Sachsen', '101234567')
ON DUPLICATE KEY UPDATE `KassenNrAR` = VALUES(`KassenNrAR`);

-- The Rehasport (6…) and Funktionstraining (7…) positions the centre bills, one row per catalogue,
-- position and first day of validity; WertInCent is Wert in cents. New catalogue entries are made
-- by the service accounts only; values and successor rows are kept on the catalogue screen.
-- PLATZHALTER: Katalog, Positionen und Vergütungen des geltenden Vertrags eintragen.
INSERT INTO `tab_hmk_rehakatalog`
    (`RehaKatNr`, `RehaPosNr`, `GueltigAb`, `Bezeichnung`, `Kategorie`, `Wert`, `WertInCent`)
VALUES
    (1, '604503', '2024-01-01', 'Rehasport in der Gruppe (Beispiel)', 'Beispielkatalog', 15.00, 1500),
    (1, '704503', '2024-01-01', 'Funktionstraining in der Gruppe (Beispiel)', 'Beispielkatalog', 12.50, 1250)
ON DUPLICATE KEY UPDATE
    `Bezeichnung` = VALUES(`Bezeichnung`), `Kategorie` = VALUES(`Kategorie`), `Wert` = VALUES(`Wert`),
    `WertInCent` = VALUES(`WertInCent`);
