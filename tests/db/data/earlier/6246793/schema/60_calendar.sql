-- Staff calendars and appointments.

-- Staff calendars, shared by all locations.
CREATE TABLE `tab_mitarbeiter_kalender` (
    `Kalender_ID` VARCHAR(10) NOT NULL,
    `Mitarbeiter_ID` VARCHAR(10) NOT NULL,
    `Titel` VARCHAR(50) NULL DEFAULT NULL,
    `Farbe` INT NOT NULL DEFAULT 10201632,
    `Beschreibung` VARCHAR(255) NULL DEFAULT NULL,
    PRIMARY KEY (`Kalender_ID`),
    KEY `ix_mitarbeiter_id` (`Mitarbeiter_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Rights of other employees on a calendar.
CREATE TABLE `tab_mitarbeiter_kalender_berechtigungen` (
    `Kalender_ID` VARCHAR(10) NOT NULL,
    `Berechtigter_Mitarbeiter` VARCHAR(10) NOT NULL,
    `Berechtigungen` SMALLINT NOT NULL DEFAULT 1,
    PRIMARY KEY (`Kalender_ID`, `Berechtigter_Mitarbeiter`),
    KEY `ix_berechtigter_mitarbeiter` (`Berechtigter_Mitarbeiter`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Staff appointments: single appointments, series masters (one per series segment) and replacements of single occurrences. Shared by all locations.
CREATE TABLE `tab_termine` (
    `Termin_ID` VARCHAR(10) NOT NULL,
    `Source_ID` ENUM('KA','ST') NOT NULL DEFAULT 'KA',
    `Datum` DATE NOT NULL,
    `Zeit_Start` INT NOT NULL DEFAULT 0,
    `Zeit_Ende` INT NOT NULL DEFAULT 0,
    `Prioritaet` SMALLINT NOT NULL DEFAULT 0,
    `NextRemember` DATETIME NULL DEFAULT NULL,
    PRIMARY KEY (`Termin_ID`),
    KEY `ix_datum` (`Datum`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Details of an appointment; exactly one row per `tab_termine` row.
CREATE TABLE `tab_kalender_termine` (
    `Termin_ID` VARCHAR(10) NOT NULL,
    `Kalender_ID` VARCHAR(10) NOT NULL,
    `Bezeichnung` VARCHAR(100) NULL DEFAULT NULL,
    `Beschreibung` VARCHAR(255) NULL DEFAULT NULL,
    `Ort` VARCHAR(255) NULL DEFAULT NULL,
    PRIMARY KEY (`Termin_ID`),
    KEY `ix_kalender_id` (`Kalender_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Segments of recurring appointments; all segments of one series share `Serien_ID`, and each has its own master appointment.
CREATE TABLE `tab_termine_serien` (
    `Serien_ID` VARCHAR(10) NOT NULL,
    `Termin_ID` VARCHAR(10) NOT NULL,
    `GueltigAb` DATE NOT NULL,
    `GueltigBis` DATE NULL DEFAULT NULL,
    `SerieIntervall` INT NOT NULL DEFAULT 2,
    PRIMARY KEY (`Termin_ID`),
    KEY `ix_serien_id` (`Serien_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Changed or removed occurrences of appointment series.
CREATE TABLE `tab_termine_serienex` (
    `Termin_ID` VARCHAR(10) NOT NULL,
    `Serien_ID` VARCHAR(10) NOT NULL,
    `SeriePos` INT NOT NULL,
    `SerieTermin_ID` VARCHAR(10) NOT NULL,
    PRIMARY KEY (`SerieTermin_ID`, `SeriePos`, `Termin_ID`, `Serien_ID`),
    KEY `ix_termin_id` (`Termin_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
