-- The rows a fresh installation needs to start and to log in for the first time.
-- Installation values (location names, the operator's client id, tariff areas, IKs,
-- insurers, places, catalogues) are entered by the operator afterwards.

-- The first location, listed by the login dialog. It also holds the template row of the
-- per-location configuration and the providers' bank accounts.
INSERT INTO `tab_standorte` (`Standort_ID`, `BezeichnungKurz`, `Bezeichnung`, `BezeichnungLang`, `Adress_ID`)
VALUES (1, 'Standort 1', 'Standort 1', 'Standort 1', NULL);

-- The administrator is also supervisor, so the first login needs no location assignment.
-- The password is stored in its current form: the server's MD5 of the trimmed text.
-- It is changed in the user administration after the first login.
INSERT INTO `systab_benutzer`
    (`Benutzer_ID`, `Benutzername`, `Passwort`, `Vorname`, `Nachname`, `Mitarbeiter_ID`,
     `Benutzergruppen_ID`, `IstAdmin`, `Supervisor`, `gesperrt`, `gueltig_von`, `gueltig_bis`,
     `Loeschrechte`, `Aenderrechte`)
VALUES (1, 'admin', MD5('admin'), 'System', 'Administrator', '0',
        1, 1, 1, 0, '2000-01-01', NULL,
        31, 3);

INSERT INTO `systab_benutzergruppen` (`Benutzergruppe_ID`, `Standort_ID`, `Bezeichnung`)
VALUES (1, 1, 'Mitarbeiter');

INSERT INTO `systab_benutzer_standorte` (`Benutzer_ID`, `Standort_ID`) VALUES (1, 1);

-- Location 1's configuration with the built-in defaults; every further location copies it
-- at its first start.
INSERT INTO `systab_ini` (`Standort_ID`, `Terminal_ID`, `Data`) VALUES (1, 0,
'<?xml version="1.0" encoding="UTF-8"?>
<configuration>
  <Jingle>
    <sounddevice VALUE="auto"/>
  </Jingle>
  <CheckIn>
    <OnlyErrorJingles VALUE="False"/>
    <Ignore_Kurszeit VALUE="True"/>
    <MaxMin_vor_Kurs VALUE="30"/>
    <MaxMin_nach_Kurs VALUE="30"/>
    <NoWarnQuery VALUE="False"/>
    <AlwaysToFront VALUE="False"/>
    <AlwaysIntoInfopanel VALUE="False"/>
    <ZertKursMsg VALUE="False"/>
    <WarnOutOfUnits VALUE="True"/>
    <WarnVisitsInWeek VALUE="True"/>
    <InfoVRE VALUE="False"/>
  </CheckIn>
</configuration>
');

-- Global values (location 0). "VertraegeLaufzeitCheckDate" is left out on purpose: without
-- it the daily contract run is due at the first login, which then stores the date.
INSERT INTO `systab_global_values` (`name`, `value`, `Standort_ID`) VALUES
    ('RezeptGebuehr', '10.00', 0),
    ('opt_FixLegacyARFields', '0', 0),
    ('Ignore_WGP_KM', '0', 0),
    ('Ignore_Hausbesuch', '0', 0),
    ('Ignore_KVK_GueltigBis', '0', 0),
    ('Ignore_Genehmigung', '0', 0),
    ('Ignore_AnzahlProWoche', '0', 0);

-- Lookup lists the login loads and no screen maintains.
INSERT INTO `tab_anreden` (`Anrede_ID`, `Anrede`) VALUES
    (1, 'Herr'),
    (2, 'Frau'),
    (3, 'Firma');

INSERT INTO `tab_titel` (`Titel_ID`, `Titel`) VALUES
    (1, 'Dr.'),
    (2, 'Prof.'),
    (3, 'Prof. Dr.');

-- Contracts use kind 0, which has no row here: it would appear in the kind pick lists.
INSERT INTO `tab_rezeptarten` (`RezeptArtID`, `RezeptArt`, `RezeptArtKurz`) VALUES
    (1, 'Rehabilitationssport', 'RR'),
    (2, 'Funktionstraining', 'FR'),
    (3, 'Physiotherapie', 'PR'),
    (5, 'Ergotherapie', 'ER');

-- A fax is entered as kind 1.
INSERT INTO `tab_kontaktart` (`Kontaktart_ID`, `Kontaktart`) VALUES
    (1, 'Telefon'),
    (2, 'Mobil'),
    (3, 'E-Mail'),
    (4, 'Messenger');

-- The words follow a remaining count; the readers put the blank in front.
INSERT INTO `tab_intervalle_bez` (`Intervall_Art`, `Uebrig`) VALUES
    ('Einheiten', 'Einheiten insgesamt'),
    ('Tag', 'am Tag'),
    ('Woche', 'in der Woche'),
    ('Monat', 'im Monat'),
    ('Flatrate', 'Flatrate');

INSERT INTO `tab_laender` (`Land_ID`, `Land`) VALUES (1, 'Deutschland');

-- One row per day from 2000-01-01 to 2099-12-31; course and attendance queries join it.
INSERT INTO `tab_lookup_date` (`Datum`)
SELECT DATE '2000-01-01' + INTERVAL `seq` DAY FROM `seq_0_to_36524`;
