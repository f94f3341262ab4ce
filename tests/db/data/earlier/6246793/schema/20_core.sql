-- Locations, staff and the lookups every area shares.

-- The operator's locations.
CREATE TABLE `tab_standorte` (
    `Standort_ID` INT NOT NULL,
    `BezeichnungKurz` VARCHAR(20) NOT NULL,
    `Bezeichnung` VARCHAR(100) NOT NULL,
    `BezeichnungLang` VARCHAR(255) NOT NULL,
    `Adress_ID` VARCHAR(10) NULL DEFAULT NULL,
    PRIMARY KEY (`Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Staff members (instructors, course leaders, the employees of users, calendar owners); shared by all locations.
CREATE TABLE `tab_mitarbeiter` (
    `Mitarbeiter_ID` VARCHAR(10) NOT NULL,
    `Anrede_ID` SMALLINT NULL DEFAULT NULL,
    `Titel_ID` SMALLINT NULL DEFAULT NULL,
    `Name_1` VARCHAR(255) NULL DEFAULT NULL,
    `Name_2` VARCHAR(255) NULL DEFAULT NULL,
    `Namenszusatz` VARCHAR(255) NULL DEFAULT NULL,
    `Strasse` VARCHAR(255) NULL DEFAULT NULL,
    `Ort_ID` INT NOT NULL DEFAULT 0,
    `Position` VARCHAR(255) NULL DEFAULT NULL,
    `Abteilung` VARCHAR(255) NULL DEFAULT NULL,
    `Geburtsdatum` DATE NULL DEFAULT NULL,
    `Geburtsort` VARCHAR(255) NULL DEFAULT NULL,
    `KursleiterFlag` TINYINT(1) NOT NULL DEFAULT 0,
    `Arbeitsort_ID` INT NOT NULL DEFAULT 60000,
    `istArchiv` TINYINT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (`Mitarbeiter_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Salutations.
CREATE TABLE `tab_anreden` (
    `Anrede_ID` SMALLINT NOT NULL,
    `Anrede` VARCHAR(6) NOT NULL,
    PRIMARY KEY (`Anrede_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Titles (e.g. "Dr.").
CREATE TABLE `tab_titel` (
    `Titel_ID` SMALLINT NOT NULL,
    `Titel` VARCHAR(10) NOT NULL,
    PRIMARY KEY (`Titel_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Calendar table: one row per day. Course and attendance queries join it to expand dates.
CREATE TABLE `tab_lookup_date` (
    `Datum` DATE NOT NULL,
    PRIMARY KEY (`Datum`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
