-- Visits, the day list, changing rooms and courses.

-- Visits: one row per attendance, absence or service use of a customer against a prescription or contract.
CREATE TABLE `tab_besuchsverlauf` (
    `Verlauf_ID` VARCHAR(10) NOT NULL,
    `StandortID` INT NOT NULL,
    `RKV_ID` VARCHAR(10) NOT NULL,
    `Datum` DATETIME NOT NULL,
    `Leistung` INT NOT NULL DEFAULT 0,
    `Bemerkung` VARCHAR(255) NULL DEFAULT NULL,
    PRIMARY KEY (`Verlauf_ID`, `StandortID`),
    KEY `LeistungDatum` (`RKV_ID`, `StandortID`, `Leistung`, `Datum`), -- named in FORCE INDEX
    KEY `ix_standortid_datum` (`StandortID`, `Datum`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The course interval a visit belongs to; at most one per visit.
CREATE TABLE `tab_besuchsverlauf_details` (
    `Verlauf_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Serien_ID` VARCHAR(10) NOT NULL,
    PRIMARY KEY (`Verlauf_ID`, `Standort_ID`),
    KEY `ix_serien_id_standort_id` (`Serien_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A customer's participation signature for one visit.
CREATE TABLE `tab_besuchsverlauf_dsig` (
    `Verlauf_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `DS` MEDIUMTEXT NULL DEFAULT NULL,
    `Erfassungszeitpunkt` DATETIME NULL DEFAULT NULL,
    `DSImage` MEDIUMBLOB NULL DEFAULT NULL,
    PRIMARY KEY (`Verlauf_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Blood-sugar measurements of a diabetes course, one row per visit. Optional table: the course attendance screen checks that it exists.
CREATE TABLE `tab_besuchsverlauf_diabwerte` (
    `Verlauf_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `BZ_1` INT NOT NULL DEFAULT 0,
    `ZS_1` DECIMAL(6,2) NOT NULL DEFAULT 0.00,
    `KM_1` INT NOT NULL DEFAULT 0,
    `BZ_2` INT NOT NULL DEFAULT 0,
    `ZS_2` DECIMAL(6,2) NOT NULL DEFAULT 0.00,
    `BZ_3` INT NOT NULL DEFAULT 0,
    `DT` INT NOT NULL DEFAULT 0,
    PRIMARY KEY (`Verlauf_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Day-list state of a visit: changing room, locker, check-out time. A visit without a row counts as present.
CREATE TABLE `tab_tagesliste` (
    `Verlauf_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Umkleide_ID` VARCHAR(255) NULL DEFAULT NULL,
    `Schrank_ID` VARCHAR(255) NULL DEFAULT NULL,
    `Ende` TIME NULL DEFAULT NULL,
    PRIMARY KEY (`Verlauf_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Changing rooms of a location. The program only reads this table (installation data).
CREATE TABLE `tab_umkleiden` (
    `Umkleide_ID` VARCHAR(255) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Bezeichnung` VARCHAR(255) NULL DEFAULT NULL,
    `Geschlecht` TINYINT NOT NULL DEFAULT 3,
    `Gesperrt` TINYINT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (`Umkleide_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Lockers in a changing room. The program only reads this table.
CREATE TABLE `tab_schraenke` (
    `Schrank_ID` VARCHAR(255) NOT NULL,
    `Umkleide_ID` VARCHAR(255) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `gesperrt` TINYINT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (`Schrank_ID`, `Umkleide_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Words for the usage periods of contract services and quotas.
CREATE TABLE `tab_intervalle_bez` (
    `Intervall_Art` ENUM('Einheiten','Tag','Woche','Monat','Flatrate') NOT NULL, -- same values, same order as DPZ_Art
    `Uebrig` VARCHAR(255) NULL DEFAULT NULL,
    PRIMARY KEY (`Intervall_Art`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Courses, one row per course and location.
CREATE TABLE `tab_kurse` (
    `Kurs_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Bezeichnung` VARCHAR(100) NOT NULL,
    `Beschreibung` TEXT NULL DEFAULT NULL,
    `GueltigAb` DATE NOT NULL,
    `GueltigBis` DATE NULL DEFAULT NULL,
    `istAktiv` TINYINT(1) NOT NULL DEFAULT 1,
    `MaxTeilnehmer` INT NOT NULL DEFAULT 15,
    `KoronarFlag` TINYINT(1) NOT NULL DEFAULT 0,
    `KursArzt_ID` VARCHAR(10) NULL DEFAULT NULL,
    `zertKurs` TINYINT(1) NOT NULL DEFAULT 0,
    `zertAngNr` VARCHAR(255) NULL DEFAULT NULL,
    `zertAngebot` VARCHAR(255) NULL DEFAULT NULL,
    PRIMARY KEY (`Kurs_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Course intervals (recurring course dates), one row per interval and location.
CREATE TABLE `tab_kurs_serien` (
    `Serien_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Kurs_ID` VARCHAR(10) NOT NULL,
    `GueltigAb` DATE NOT NULL,
    `GueltigBis` DATE NULL DEFAULT NULL,
    `Zeit_Start` INT NOT NULL DEFAULT 0,
    `Zeit_Ende` INT NOT NULL DEFAULT 0,
    `SerieIntervall` SMALLINT NOT NULL DEFAULT 2,
    `Bezeichnung` VARCHAR(100) NULL DEFAULT NULL,
    `Beschreibung` VARCHAR(255) NULL DEFAULT NULL,
    `Kursarzt_ID` VARCHAR(10) NULL DEFAULT NULL,
    `Kursleiter_ID` VARCHAR(10) NULL DEFAULT NULL,
    `Kursort_ID` SMALLINT NULL DEFAULT NULL,
    `Wochentage` INT NOT NULL DEFAULT 0,
    PRIMARY KEY (`Serien_ID`, `Standort_ID`),
    KEY `ix_kurs_id_standort_id` (`Kurs_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Cancelled occurrences of course intervals. The program only reads this table.
CREATE TABLE `tab_kurse_serienex` (
    `QuellTermin_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `SeriePos` INT NOT NULL,
    PRIMARY KEY (`QuellTermin_ID`, `Standort_ID`, `SeriePos`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Single course dates outside the intervals. The program only reads this table.
CREATE TABLE `tab_kurse_termine` (
    `Termin_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Kurs_ID` VARCHAR(10) NOT NULL,
    `Datum` DATE NOT NULL,
    `Zeit_Start` INT NOT NULL DEFAULT 0,
    `Zeit_Ende` INT NOT NULL DEFAULT 0,
    `Bezeichnung` VARCHAR(100) NULL DEFAULT NULL,
    `Beschreibung` VARCHAR(255) NULL DEFAULT NULL,
    `Kursleiter_ID` VARCHAR(10) NULL DEFAULT NULL,
    `Kursort_ID` SMALLINT NULL DEFAULT NULL,
    PRIMARY KEY (`Termin_ID`, `Standort_ID`),
    KEY `ix_kurs_id_standort_id_datum` (`Kurs_ID`, `Standort_ID`, `Datum`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Course assignments: a prescription or contract takes part in a course interval for a period.
CREATE TABLE `tab_kurse_zuordnungen` (
    `RKV_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Serien_ID` VARCHAR(10) NOT NULL,
    `GueltigAb` DATE NOT NULL,
    `GueltigBis` DATE NULL DEFAULT NULL,
    PRIMARY KEY (`RKV_ID`, `Serien_ID`, `Standort_ID`, `GueltigAb`),
    KEY `ix_serien_id_standort_id` (`Serien_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Course places of a location. The program only reads this table.
CREATE TABLE `tab_kursorte` (
    `Kursort_ID` SMALLINT NOT NULL,
    `Bezeichnung` VARCHAR(45) NULL DEFAULT NULL,
    `Standort_ID` INT NOT NULL,
    PRIMARY KEY (`Kursort_ID`),
    KEY `ix_standort_id` (`Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
