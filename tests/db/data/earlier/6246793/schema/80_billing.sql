-- Statutory billing: billing rows, their remarks and signatures, provisions for outside billing.

-- Billing rows of Rehasport and Funktionstraining prescriptions: one row per billing case, from provision through billing to cancellation.
CREATE TABLE `tab_rezepte_ar` (
    `Rezept_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `AR_Bis` DATE NOT NULL,
    `Stufe` VARCHAR(10) NOT NULL,
    `AR_Datum` DATETIME NULL DEFAULT NULL,
    `IK_lfd` INT NOT NULL DEFAULT 0,
    `Benutzer_ID` INT NULL DEFAULT NULL,
    `BN` VARCHAR(10) NULL DEFAULT NULL,
    `RN` VARCHAR(21) NULL DEFAULT NULL,
    `EP` INT NULL DEFAULT NULL,
    `ATN` INT NULL DEFAULT NULL,
    `Storno` DATE NULL DEFAULT NULL,
    `Zahlung_Am` DATE NULL DEFAULT NULL,
    `Zahlung_Betrag` INT NULL DEFAULT NULL,
    `Signatur_ID_UEL` VARCHAR(10) NULL DEFAULT NULL,
    `Signatur_ID_LEB` VARCHAR(10) NULL DEFAULT NULL,
    PRIMARY KEY (`Rezept_ID`, `Standort_ID`, `AR_Bis`, `Stufe`),
    KEY `ix_ar_datum` (`AR_Datum`),
    KEY `ix_stufe_ar_datum` (`Stufe`, `AR_Datum`),
    KEY `ix_standort_id_stufe` (`Standort_ID`, `Stufe`), -- the prescriptions of a location at a billing stage
    KEY `ix_rn` (`RN`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A remark on one billing row (payments and deductions).
CREATE TABLE `tab_rezepte_ar_bemerkungen` (
    `Rezept_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `AR_Bis` DATE NOT NULL,
    `Stufe` VARCHAR(10) NOT NULL,
    `Bemerkung` VARCHAR(255) NULL DEFAULT NULL,
    `Benutzer_ID` INT NULL DEFAULT NULL,
    PRIMARY KEY (`Rezept_ID`, `Standort_ID`, `AR_Bis`, `Stufe`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Additional texts printed on billing documents: for one prescription, for all prescriptions of a customer, or for the whole location.
CREATE TABLE `tab_rezepte_ar_zusatzinfos` (
    `Info_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `RK_ID` VARCHAR(10) NULL DEFAULT NULL,
    `Zusatzinfo` TEXT NULL DEFAULT NULL,
    `GueltigAb` DATETIME NULL DEFAULT NULL,
    `GueltigBis` DATETIME NULL DEFAULT NULL,
    `GlobaleInfo` TINYINT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (`Info_ID`, `Standort_ID`),
    KEY `ix_standort_id_rk_id` (`Standort_ID`, `RK_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Confirmation signatures of instructors ("UL") and providers ("LB") for billing cases, shared by all locations.
CREATE TABLE `tab_rezepte_ar_dsig` (
    `Signatur_ID` VARCHAR(10) NOT NULL,
    `DS` MEDIUMTEXT NULL DEFAULT NULL,
    `Erfassungszeitpunkt` DATETIME NULL DEFAULT NULL,
    PRIMARY KEY (`Signatur_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Prescriptions provided for an outside billing system, one row per prescription and provision. The outside system takes them from here.
CREATE TABLE `tab_ars_verordnungen` (
    `Mandant_ID` VARCHAR(10) NOT NULL,
    `Rezept_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Bereitstellung_Datum` DATETIME NOT NULL,
    `Abrechnung_IK` VARCHAR(9) NULL DEFAULT NULL,
    `Abrechnung_Datum` DATETIME NULL DEFAULT NULL,
    `Abrechnung_RN` VARCHAR(21) NULL DEFAULT NULL,
    `Abrechnung_BN` VARCHAR(10) NULL DEFAULT NULL,
    `VerordnetAm` DATE NULL DEFAULT NULL,
    `GenehmigtAM` DATE NULL DEFAULT NULL,
    `GenehmigtAZ` VARCHAR(255) NULL DEFAULT NULL,
    `GenehmigtAP` VARCHAR(255) NULL DEFAULT NULL,
    `Nachname` VARCHAR(47) NULL DEFAULT NULL,
    `Vorname` VARCHAR(30) NULL DEFAULT NULL,
    `GebDatum` DATE NULL DEFAULT NULL,
    `Strasse` VARCHAR(30) NULL DEFAULT NULL,
    `PLZ` VARCHAR(5) NULL DEFAULT NULL,
    `Ort` VARCHAR(25) NULL DEFAULT NULL,
    `VersNr` VARCHAR(12) NULL DEFAULT NULL,
    `VersStatus` VARCHAR(5) NULL DEFAULT NULL,
    `VersKasse` VARCHAR(9) NULL DEFAULT NULL,
    `ArztNr` VARCHAR(10) NULL DEFAULT NULL,
    `ArztBSNR` VARCHAR(9) NULL DEFAULT NULL,
    `UnfallKennzeichen` VARCHAR(255) NULL DEFAULT NULL,
    `VerordnungsArt` VARCHAR(255) NULL DEFAULT NULL,
    `Indikation` VARCHAR(255) NULL DEFAULT NULL,
    `TarifKennzeichen` VARCHAR(5) NULL DEFAULT NULL,
    `RezeptGebuehr` DECIMAL(12,2) NOT NULL DEFAULT 0.00,
    `Status` INT NOT NULL DEFAULT 1,
    `Status_Datum` DATE NULL DEFAULT NULL,
    PRIMARY KEY (`Mandant_ID`, `Rezept_ID`, `Standort_ID`, `Bereitstellung_Datum`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The visits of a prescription provided for the outside billing system.
CREATE TABLE `tab_ars_leistungen` (
    `Mandant_ID` VARCHAR(10) NOT NULL,
    `Rezept_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Bereitstellung_Datum` DATETIME NOT NULL,
    `LfdNr` INT NOT NULL,
    `Leistung_Datum` DATE NULL DEFAULT NULL,
    `Leistung_PosNr` VARCHAR(6) NULL DEFAULT NULL,
    `Bezeichnung` VARCHAR(255) NULL DEFAULT NULL,
    `Menge` DECIMAL(12,2) NOT NULL DEFAULT 1.00,
    `EinzelPreis` DECIMAL(12,2) NOT NULL DEFAULT 0.00,
    PRIMARY KEY (`Mandant_ID`, `Rezept_ID`, `Standort_ID`, `Bereitstellung_Datum`, `LfdNr`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
