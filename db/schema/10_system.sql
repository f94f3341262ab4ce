-- System tables: users, groups, rights, settings, report templates, locks.

-- Program users: login name, password, validity, group, employee link and special rights.
CREATE TABLE `systab_benutzer` (
    `Benutzer_ID` INT NOT NULL AUTO_INCREMENT,
    `Benutzername` VARCHAR(255) NOT NULL,
    `Passwort` VARCHAR(255) NULL DEFAULT NULL,
    `Vorname` VARCHAR(255) NULL DEFAULT NULL,
    `Nachname` VARCHAR(255) NULL DEFAULT NULL,
    `Bemerkung` VARCHAR(255) NULL DEFAULT NULL,
    `Mitarbeiter_ID` VARCHAR(10) NOT NULL DEFAULT '0',
    `Benutzergruppen_ID` INT NOT NULL DEFAULT 0,
    `IstAdmin` TINYINT(1) NOT NULL DEFAULT 0,
    `Supervisor` TINYINT(1) NOT NULL DEFAULT 0,
    `gesperrt` TINYINT(1) NOT NULL DEFAULT 0,
    `gueltig_von` DATE NOT NULL,
    `gueltig_bis` DATE NULL DEFAULT NULL,
    `IP_Adresse` VARCHAR(255) NULL DEFAULT NULL,
    `Loeschrechte` INT NOT NULL DEFAULT 0,
    `Aenderrechte` INT NOT NULL DEFAULT 0,
    `Bearb_Datum` DATETIME NULL DEFAULT NULL,
    `Bearb_ID` INT NULL DEFAULT NULL,
    PRIMARY KEY (`Benutzer_ID`),
    UNIQUE KEY `uq_benutzername` (`Benutzername`),
    KEY `ix_mitarbeiter_id` (`Mitarbeiter_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- User groups, each belonging to one location or global (255).
CREATE TABLE `systab_benutzergruppen` (
    `Benutzergruppe_ID` INT NOT NULL AUTO_INCREMENT,
    `Standort_ID` INT NOT NULL,
    `Bezeichnung` VARCHAR(255) NULL DEFAULT NULL,
    PRIMARY KEY (`Benutzergruppe_ID`),
    KEY `ix_standort_id` (`Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The locations at which a user may log in.
CREATE TABLE `systab_benutzer_standorte` (
    `Benutzer_ID` INT NOT NULL,
    `Standort_ID` INT NOT NULL,
    PRIMARY KEY (`Benutzer_ID`, `Standort_ID`),
    KEY `ix_standort_id` (`Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Deviations from the default rights (visible, enabled, read-only) of the controls of one form or frame, per user group.
CREATE TABLE `systab_benutzergruppe_rechte` (
    `Benutzergruppe_ID` INT NOT NULL,
    `Rootobject` VARCHAR(255) NOT NULL,
    `Definition` MEDIUMTEXT NULL DEFAULT NULL,
    PRIMARY KEY (`Benutzergruppe_ID`, `Rootobject`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The favourites menu of a user.
CREATE TABLE `systab_benutzer_fav` (
    `Benutzer_ID` INT NOT NULL,
    `Fav_Data` MEDIUMTEXT NULL DEFAULT NULL,
    PRIMARY KEY (`Benutzer_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Name/value settings: global ones (location 0) and some per location.
CREATE TABLE `systab_global_values` (
    `name` VARCHAR(255) NOT NULL,
    `value` TEXT NULL DEFAULT NULL,
    `Standort_ID` INT NOT NULL DEFAULT 0,
    PRIMARY KEY (`name`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Per-location configuration document (check-in settings, melody player).
CREATE TABLE `systab_ini` (
    `Standort_ID` INT NOT NULL,
    `Terminal_ID` INT NOT NULL DEFAULT 0,
    `Data` MEDIUMTEXT NULL DEFAULT NULL,
    PRIMARY KEY (`Standort_ID`, `Terminal_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Report templates per frame class and location: the list entry.
CREATE TABLE `systab_reports` (
    `Report_ID` VARCHAR(10) NOT NULL,
    `Reportname` VARCHAR(255) NOT NULL,
    `Beschreibung` VARCHAR(255) NULL DEFAULT NULL,
    `FrameClassname` VARCHAR(255) NOT NULL,
    `Standort_ID` INT NOT NULL DEFAULT 0,
    `Bearbeitungsdatum` DATETIME NULL DEFAULT NULL,
    `Bearb_ID` INT NULL DEFAULT NULL,
    PRIMARY KEY (`Report_ID`),
    UNIQUE KEY `uq_frameclassname_standort_id_reportname` (`FrameClassname`, `Standort_ID`, `Reportname`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The body of a stored report template.
CREATE TABLE `systab_reports_data` (
    `Report_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL DEFAULT 0,
    `Report_Data` MEDIUMTEXT NULL DEFAULT NULL,
    PRIMARY KEY (`Report_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Record locks and id reservations between workstations. Rows are only inserted and deleted.
CREATE TABLE `systab_sperrtabelle` (
    `Benutzer_ID` INT NOT NULL,
    `IP_Adresse` TEXT NULL DEFAULT NULL,
    `Tabellennamen` VARCHAR(64) NOT NULL,
    `ID_in_Tabellen` VARCHAR(10) NOT NULL,
    `StandortID` INT NOT NULL,
    PRIMARY KEY (`Tabellennamen`, `ID_in_Tabellen`, `StandortID`),
    KEY `ix_benutzer_id` (`Benutzer_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The database's schema version: one row per upgrade step (db/upgrade) it has been brought
-- through; a database created from these files has the newest step's row only. The program
-- brings a database whose highest Version is lower up to date at the login and refuses one whose
-- Version is higher than its own newest step.
CREATE TABLE `systab_schema` (
    `Version` INT NOT NULL,
    `Bezeichnung` VARCHAR(255) NOT NULL,
    `Ausgefuehrt` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
    `Programmversion` VARCHAR(32) NULL DEFAULT NULL,
    PRIMARY KEY (`Version`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The newest upgrade step and the program version that has it as its last number (1.0.0.<step>):
-- both raised with every step added to db/upgrade, so that an earlier program refused on a database
-- made from these files names the version it needs.
INSERT INTO `systab_schema` (`Version`, `Bezeichnung`, `Programmversion`)
VALUES (10, 'Datenbank neu angelegt', '1.0.0.10');
