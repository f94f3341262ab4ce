-- An example of the settings no screen writes, for location 1 of a fresh database (after
-- db/seed.sql). docs/first-setup.md describes each of them.
--
--   mariadb --no-defaults -S .run/db/mysqld.sock quorvel < db/examples/first-setup.sql
--
-- The file can be loaded again, also into a database that is in use: it never changes a row it
-- did not make. Each of its rows is found by what it is (the location's address, the IK number
-- of a kind, a room by its name marked "(Beispiel)", a place, a service or a cost reason by its
-- name, the provider by its name, the provider's account through the provider, the catalogue by
-- its name); a row found is set back to the values below, a row missing is added under the next
-- free id, so that an id a customer's account, another location's place or a centre's own entry
-- already holds is never taken over.
--
-- Every value marked PLATZHALTER is made up: enter the centre's own before the first real billing
-- run or direct debit. The IBAN and the creditor id are the published test values that no bank
-- accepts.

-- The location's address, shown in the list of locations. The place is looked up by postal code
-- and name and added when missing (numbered as the places dialog numbers them). A location without
-- an address takes the next free address id of the location (AD00000001 on a fresh database; ids
-- reserved by a dialog still open count as taken), so an address a customer already has is never
-- overwritten; loaded again, the file sets the same row.
-- PLATZHALTER: Straße, Postleitzahl und Ort des Standorts eintragen.
INSERT INTO `tab_orte` (`Ort_ID`, `PLZ`, `Ort`)
SELECT IFNULL(MAX(`Ort_ID`), 100000) + 1, '12345', 'Musterstadt' FROM `tab_orte`
HAVING NOT EXISTS (SELECT 1 FROM `tab_orte` `o` WHERE `o`.`PLZ` = '12345' AND `o`.`Ort` = 'Musterstadt');

UPDATE `tab_standorte`
SET `Adress_ID` = CONCAT('AD', LPAD(GREATEST(
        IFNULL((SELECT MAX(CAST(RIGHT(`a`.`Adress_ID`, 8) AS UNSIGNED)) FROM `tab_adressen` `a`
                WHERE `a`.`StandortID` = 1), 0),
        IFNULL((SELECT MAX(CAST(RIGHT(`r`.`ID_in_Tabellen`, 8) AS UNSIGNED)) FROM `systab_sperrtabelle` `r`
                WHERE `r`.`StandortID` = 1 AND `r`.`Tabellennamen` = 'tab_adressen'
                  AND LEFT(`r`.`ID_in_Tabellen`, 2) = 'AD'), 0)) + 1, 8, '0'))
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

-- The provider's IK, one row per prescription kind (1 Rehasport, 2 Funktionstraining), found by
-- location, kind and IK number; a missing one takes the next free IK_lfd of the location. A new
-- prescription takes the one active IK of its kind and location; IK_ID 1 numbers the receipts
-- from 01000001.
-- PLATZHALTER: eigene IK (9 Ziffern, hier und im Namen der SIG_IK-Zeile unten), Beschreibung und
-- Namen des Leistungserbringers eintragen.
INSERT INTO `tab_iknummern` (`IK_lfd`, `Standort_ID`, `RezeptArtID`, `IK_Nummer`)
SELECT IFNULL(MAX(`IK_lfd`), 0) + 1, 1, 1, '123456780' FROM `tab_iknummern` WHERE `Standort_ID` = 1
HAVING NOT EXISTS (SELECT 1 FROM `tab_iknummern` `i`
                   WHERE `i`.`Standort_ID` = 1 AND `i`.`RezeptArtID` = 1 AND `i`.`IK_Nummer` = '123456780');

INSERT INTO `tab_iknummern` (`IK_lfd`, `Standort_ID`, `RezeptArtID`, `IK_Nummer`)
SELECT IFNULL(MAX(`IK_lfd`), 0) + 1, 1, 2, '123456780' FROM `tab_iknummern` WHERE `Standort_ID` = 1
HAVING NOT EXISTS (SELECT 1 FROM `tab_iknummern` `i`
                   WHERE `i`.`Standort_ID` = 1 AND `i`.`RezeptArtID` = 2 AND `i`.`IK_Nummer` = '123456780');

UPDATE `tab_iknummern`
SET `Beschreibung` = IF(`RezeptArtID` = 1, 'Rehasport (Beispiel)', 'Funktionstraining (Beispiel)'),
    `IK_Modus` = 0, `istAktiv` = 1, `IK_ID` = 1, `AnzeigeRE` = 'Beispiel-Reha GmbH'
WHERE `Standort_ID` = 1 AND `RezeptArtID` IN (1, 2) AND `IK_Nummer` = '123456780';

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

-- Changing rooms (Geschlecht 1 men, 2 women, 3 everybody) and their lockers for the day list. The
-- example's rooms carry "(Beispiel)" in their name and are found by it at the location, so a room
-- of the centre's own ("Umkleide Damen") and its lockers are never set back or unlocked; a missing
-- one takes the next free id "U" and a number there. The lockers are added to the example's rooms.
-- PLATZHALTER: eigene Räume und Schranknummern eintragen.
INSERT INTO `tab_umkleiden` (`Umkleide_ID`, `Standort_ID`, `Bezeichnung`)
SELECT CONCAT('U', IFNULL(MAX(CAST(SUBSTRING(`Umkleide_ID`, 2) AS UNSIGNED)), 0) + 1), 1, 'Umkleide Herren (Beispiel)'
FROM `tab_umkleiden` WHERE `Standort_ID` = 1 AND `Umkleide_ID` REGEXP '^U[0-9]+$'
HAVING NOT EXISTS (SELECT 1 FROM `tab_umkleiden` `u` WHERE `u`.`Standort_ID` = 1 AND `u`.`Bezeichnung` = 'Umkleide Herren (Beispiel)');

INSERT INTO `tab_umkleiden` (`Umkleide_ID`, `Standort_ID`, `Bezeichnung`)
SELECT CONCAT('U', IFNULL(MAX(CAST(SUBSTRING(`Umkleide_ID`, 2) AS UNSIGNED)), 0) + 1), 1, 'Umkleide Damen (Beispiel)'
FROM `tab_umkleiden` WHERE `Standort_ID` = 1 AND `Umkleide_ID` REGEXP '^U[0-9]+$'
HAVING NOT EXISTS (SELECT 1 FROM `tab_umkleiden` `u` WHERE `u`.`Standort_ID` = 1 AND `u`.`Bezeichnung` = 'Umkleide Damen (Beispiel)');

INSERT INTO `tab_umkleiden` (`Umkleide_ID`, `Standort_ID`, `Bezeichnung`)
SELECT CONCAT('U', IFNULL(MAX(CAST(SUBSTRING(`Umkleide_ID`, 2) AS UNSIGNED)), 0) + 1), 1, 'Familienumkleide (Beispiel)'
FROM `tab_umkleiden` WHERE `Standort_ID` = 1 AND `Umkleide_ID` REGEXP '^U[0-9]+$'
HAVING NOT EXISTS (SELECT 1 FROM `tab_umkleiden` `u` WHERE `u`.`Standort_ID` = 1 AND `u`.`Bezeichnung` = 'Familienumkleide (Beispiel)');

UPDATE `tab_umkleiden`
SET `Geschlecht` = CASE `Bezeichnung` WHEN 'Umkleide Herren (Beispiel)' THEN 1 WHEN 'Umkleide Damen (Beispiel)' THEN 2 ELSE 3 END,
    `Gesperrt` = 0
WHERE `Standort_ID` = 1
  AND `Bezeichnung` IN ('Umkleide Herren (Beispiel)', 'Umkleide Damen (Beispiel)', 'Familienumkleide (Beispiel)');

INSERT INTO `tab_schraenke` (`Schrank_ID`, `Umkleide_ID`, `Standort_ID`, `gesperrt`)
SELECT `s`.`Schrank_ID`, `u`.`Umkleide_ID`, 1, 0
FROM (SELECT '101' `Schrank_ID`, 'Umkleide Herren (Beispiel)' `Raum`
      UNION ALL SELECT '102', 'Umkleide Herren (Beispiel)' UNION ALL SELECT '103', 'Umkleide Herren (Beispiel)'
      UNION ALL SELECT '201', 'Umkleide Damen (Beispiel)' UNION ALL SELECT '202', 'Umkleide Damen (Beispiel)'
      UNION ALL SELECT '203', 'Umkleide Damen (Beispiel)' UNION ALL SELECT '301', 'Familienumkleide (Beispiel)'
      UNION ALL SELECT '302', 'Familienumkleide (Beispiel)') `s`
INNER JOIN `tab_umkleiden` `u` ON `u`.`Standort_ID` = 1 AND `u`.`Bezeichnung` = `s`.`Raum`
ON DUPLICATE KEY UPDATE `gesperrt` = 0;

-- Course places of the location for the course planner and editor, found by their name at the
-- location; Kursort_ID is unique over all locations, a missing place takes the next free one.
-- PLATZHALTER: eigene Kursorte eintragen.
INSERT INTO `tab_kursorte` (`Kursort_ID`, `Bezeichnung`, `Standort_ID`)
SELECT IFNULL(MAX(`Kursort_ID`), 0) + 1, 'Gymnastikraum', 1 FROM `tab_kursorte`
HAVING NOT EXISTS (SELECT 1 FROM `tab_kursorte` `k` WHERE `k`.`Standort_ID` = 1 AND `k`.`Bezeichnung` = 'Gymnastikraum');

INSERT INTO `tab_kursorte` (`Kursort_ID`, `Bezeichnung`, `Standort_ID`)
SELECT IFNULL(MAX(`Kursort_ID`), 0) + 1, 'Bewegungsbad', 1 FROM `tab_kursorte`
HAVING NOT EXISTS (SELECT 1 FROM `tab_kursorte` `k` WHERE `k`.`Standort_ID` = 1 AND `k`.`Bezeichnung` = 'Bewegungsbad');

-- The contract provider, found by its name; a missing one takes the next free id "DL" and eight
-- digits (DL00000001 on a fresh database).
-- PLATZHALTER: Name und Anschrift des Anbieters eintragen.
INSERT INTO `tab_vertrag_dienstleister` (`Dienstleister_ID`, `Name_1`, `Name_2`)
SELECT CONCAT('DL', LPAD(IFNULL(MAX(CAST(RIGHT(`Dienstleister_ID`, 8) AS UNSIGNED)), 0) + 1, 8, '0')),
       'Beispiel-Reha', 'GmbH'
FROM `tab_vertrag_dienstleister` WHERE `Dienstleister_ID` LIKE 'DL%'
HAVING NOT EXISTS (SELECT 1 FROM `tab_vertrag_dienstleister` `d` WHERE `d`.`Name_1` = 'Beispiel-Reha' AND `d`.`Name_2` = 'GmbH');

SET @beispiel_dl = (SELECT MIN(`Dienstleister_ID`) FROM `tab_vertrag_dienstleister`
                    WHERE `Name_1` = 'Beispiel-Reha' AND `Name_2` = 'GmbH');

UPDATE `tab_vertrag_dienstleister` SET `Strasse` = 'Musterstraße 1', `Ort_ID` = NULL
WHERE `Dienstleister_ID` = @beispiel_dl;

-- The provider's account: a row of location 1 with the provider in KLM_ID, named by the provider's
-- BK1_ID. A provider without such an account takes the next free account id of location 1
-- (BK00000001 on a fresh database; ids reserved by a dialog still open count as taken), so a
-- customer's account is never made the provider's; the customers' accounts entered later are
-- numbered after it.
-- PLATZHALTER: Konto des Anbieters eintragen; Bankleitzahl und Kontonummer ergeben die IBAN, hier
-- die Test-IBAN DE89370400440532013000.
UPDATE `tab_vertrag_dienstleister` `d`
SET `d`.`BK1_ID` = CONCAT('BK', LPAD(GREATEST(
        IFNULL((SELECT MAX(CAST(RIGHT(`b`.`BK_ID`, 8) AS UNSIGNED)) FROM `tab_bankverbindungen` `b`
                WHERE `b`.`Standort_ID` = 1), 0),
        IFNULL((SELECT MAX(CAST(RIGHT(`r`.`ID_in_Tabellen`, 8) AS UNSIGNED)) FROM `systab_sperrtabelle` `r`
                WHERE `r`.`StandortID` = 1 AND `r`.`Tabellennamen` = 'tab_bankverbindungen'
                  AND LEFT(`r`.`ID_in_Tabellen`, 2) = 'BK'), 0)) + 1, 8, '0'))
WHERE `d`.`Dienstleister_ID` = @beispiel_dl
  AND NOT EXISTS (SELECT 1 FROM `tab_bankverbindungen` `b`
                  WHERE `b`.`BK_ID` = `d`.`BK1_ID` AND `b`.`Standort_ID` = 1 AND `b`.`KLM_ID` = `d`.`Dienstleister_ID`);

SET @beispiel_bk = (SELECT `BK1_ID` FROM `tab_vertrag_dienstleister` WHERE `Dienstleister_ID` = @beispiel_dl);

INSERT INTO `tab_bankverbindungen` (`BK_ID`, `Standort_ID`, `KLM_ID`)
SELECT @beispiel_bk, 1, @beispiel_dl FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM `tab_bankverbindungen` `b` WHERE `b`.`BK_ID` = @beispiel_bk AND `b`.`Standort_ID` = 1);

UPDATE `tab_bankverbindungen`
SET `BLZ` = 37040044, `Kontonummer` = '0532013000', `Kontoinhaber` = 'Beispiel-Reha GmbH',
    `Beschreibung` = 'Beitragskonto', `aktive` = 1
WHERE `BK_ID` = @beispiel_bk AND `Standort_ID` = 1 AND `KLM_ID` = @beispiel_dl;

-- The creditor id of the provider account for SEPA direct debits: name GID_<provider>_<account>.
-- PLATZHALTER: die von der Bundesbank erteilte Gläubiger-ID eintragen (hier die Test-ID).
INSERT INTO `systab_global_values` (`name`, `value`, `Standort_ID`)
VALUES (CONCAT('GID_', @beispiel_dl, '_', @beispiel_bk), 'DE98ZZZ09999999999', 0)
ON DUPLICATE KEY UPDATE `value` = VALUES(`value`);

SET @beispiel_dl = NULL, @beispiel_bk = NULL;

-- The services contract models and contracts can grant (Typ 0), found by their name; a missing one
-- takes the next free id.
INSERT INTO `tab_vertrag_dienstleistungen` (`Dienstleistung_ID`, `Bezeichnung`, `Typ`)
SELECT IFNULL(MAX(`Dienstleistung_ID`), 0) + 1, 'Gerätetraining', 0 FROM `tab_vertrag_dienstleistungen`
HAVING NOT EXISTS (SELECT 1 FROM `tab_vertrag_dienstleistungen` `l` WHERE `l`.`Bezeichnung` = 'Gerätetraining' AND `l`.`Typ` = 0);

INSERT INTO `tab_vertrag_dienstleistungen` (`Dienstleistung_ID`, `Bezeichnung`, `Typ`)
SELECT IFNULL(MAX(`Dienstleistung_ID`), 0) + 1, 'Kursangebot', 0 FROM `tab_vertrag_dienstleistungen`
HAVING NOT EXISTS (SELECT 1 FROM `tab_vertrag_dienstleistungen` `l` WHERE `l`.`Bezeichnung` = 'Kursangebot' AND `l`.`Typ` = 0);

INSERT INTO `tab_vertrag_dienstleistungen` (`Dienstleistung_ID`, `Bezeichnung`, `Typ`)
SELECT IFNULL(MAX(`Dienstleistung_ID`), 0) + 1, 'Sauna', 0 FROM `tab_vertrag_dienstleistungen`
HAVING NOT EXISTS (SELECT 1 FROM `tab_vertrag_dienstleistungen` `l` WHERE `l`.`Bezeichnung` = 'Sauna' AND `l`.`Typ` = 0);

-- Cost reasons of contract costs (0, "(sonstige Kosten)", needs no row), found by their name; a
-- missing one takes the next free id.
INSERT INTO `tab_vertraege_kostengruende` (`Kosten_Grund`, `Bezeichnung`)
SELECT GREATEST(IFNULL(MAX(`Kosten_Grund`), 0), 0) + 1, 'Mitgliedsbeitrag' FROM `tab_vertraege_kostengruende`
HAVING NOT EXISTS (SELECT 1 FROM `tab_vertraege_kostengruende` `g` WHERE `g`.`Bezeichnung` = 'Mitgliedsbeitrag');

INSERT INTO `tab_vertraege_kostengruende` (`Kosten_Grund`, `Bezeichnung`)
SELECT GREATEST(IFNULL(MAX(`Kosten_Grund`), 0), 0) + 1, 'Aufnahmegebühr' FROM `tab_vertraege_kostengruende`
HAVING NOT EXISTS (SELECT 1 FROM `tab_vertraege_kostengruende` `g` WHERE `g`.`Bezeichnung` = 'Aufnahmegebühr');

-- An insurer with the IK under which it is billed (KassenNrAR, 7 or 9 digits), found by its
-- insurer number. The insurers directory enters number, name and address but not this IK; the
-- statement adds the insurer when it is missing and otherwise sets only its billing IK, so it can
-- follow the screen or precede it.
-- PLATZHALTER: Kassennummer, Name und Abrechnungs-IK jeder eigenen Kasse eintragen.
INSERT INTO `tab_krankenkassen_daten` (`KassenNr`, `KK_Name`, `KassenNrAR`)
VALUES ('1234567', 'Beispielkasse Sachsen', '101234567')
ON DUPLICATE KEY UPDATE `KassenNrAR` = VALUES(`KassenNrAR`);

-- The Rehasport (6…) and Funktionstraining (7…) positions the centre bills, one row per catalogue,
-- position and first day of validity; WertInCent is Wert in cents. The catalogue is found by its
-- name (Kategorie); a missing one takes the next free catalogue number, so that no position of a
-- catalogue the centre has is changed. New catalogue entries are made by the service accounts
-- only; values and successor rows are kept on the catalogue screen.
-- PLATZHALTER: Katalog, Positionen und Vergütungen des geltenden Vertrags eintragen.
SET @beispiel_katalog = IFNULL(
    (SELECT MIN(`RehaKatNr`) FROM `tab_hmk_rehakatalog` WHERE `Kategorie` = 'Beispielkatalog'),
    (SELECT IFNULL(MAX(`RehaKatNr`), 0) + 1 FROM `tab_hmk_rehakatalog`));

INSERT INTO `tab_hmk_rehakatalog`
    (`RehaKatNr`, `RehaPosNr`, `GueltigAb`, `Bezeichnung`, `Kategorie`, `Wert`, `WertInCent`)
VALUES
    (@beispiel_katalog, '604503', '2024-01-01', 'Rehasport in der Gruppe (Beispiel)', 'Beispielkatalog', 15.00, 1500),
    (@beispiel_katalog, '704503', '2024-01-01', 'Funktionstraining in der Gruppe (Beispiel)', 'Beispielkatalog', 12.50, 1250)
ON DUPLICATE KEY UPDATE
    `Bezeichnung` = VALUES(`Bezeichnung`), `Kategorie` = VALUES(`Kategorie`), `Wert` = VALUES(`Wert`),
    `WertInCent` = VALUES(`WertInCent`);

SET @beispiel_katalog = NULL;
