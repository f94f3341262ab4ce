-- Contracts, their runtime, costs, invoices and services; contract models.

-- Contracts (self-payer agreements of a customer with a provider), one row per contract and location. The key column is named `Rezept_ID`; visits and course assignments refer to it as `RKV_ID`, the contract's child tables as `Vertrag_ID` (or `Rezept_ID`).
CREATE TABLE `tab_vertraege` (
    `Rezept_ID` VARCHAR(10) NOT NULL,
    `StandortID` INT NOT NULL,
    `Kunden_ID` VARCHAR(10) NOT NULL,
    `VM_ID` VARCHAR(10) NULL DEFAULT NULL,
    `RezeptArtID` SMALLINT NOT NULL DEFAULT 0,
    `Modellname` VARCHAR(45) NULL DEFAULT NULL,
    `Vertragsabschluss` DATE NULL DEFAULT NULL,
    `Dienstleister_ID` VARCHAR(10) NULL DEFAULT NULL,
    `Erfass_ID` VARCHAR(10) NULL DEFAULT NULL,
    `bearb_datum` DATETIME NULL DEFAULT NULL,
    `BK_ID` VARCHAR(10) NULL DEFAULT NULL,
    `BK_ID_Dienstleister` VARCHAR(10) NULL DEFAULT NULL,
    `ZahlungsIntervall` SMALLINT NOT NULL DEFAULT 0,
    `ZahlungsArt` SMALLINT NOT NULL DEFAULT 0,
    `Abrechnung_Am` INT NOT NULL DEFAULT 0,
    `LastschriftErteilt` TINYINT(1) NOT NULL DEFAULT 0,
    `LastschriftVon` DATE NULL DEFAULT NULL,
    `LastschriftBis` DATE NULL DEFAULT NULL,
    `GueltigAb` DATE NULL DEFAULT NULL,
    `GueltigBis` DATE NULL DEFAULT NULL,
    `Verordnung_ID` VARCHAR(10) NULL DEFAULT NULL,
    `EndetMitVO` SMALLINT NOT NULL DEFAULT 0,
    `istFertig` TINYINT NOT NULL DEFAULT 0,
    `FertigDatum` DATETIME NULL DEFAULT NULL,
    PRIMARY KEY (`Rezept_ID`, `StandortID`),
    KEY `idx_kunde` (`Kunden_ID`, `StandortID`),
    KEY `ix_verordnung_id_standortid` (`Verordnung_ID`, `StandortID`),
    KEY `ix_vm_id` (`VM_ID`),
    KEY `ix_dienstleister_id` (`Dienstleister_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Runtime history of a contract: term, notice, renewal, pause and status. The current row is the one with the highest `Laufzeit_ID` > 0.
CREATE TABLE `tab_vertraege_laufzeit` (
    `Vertrag_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Laufzeit_ID` INT NOT NULL,
    `LaufzeitStatus` CHAR(1) NOT NULL DEFAULT '0', -- written as a bare number too, so never an ENUM
    `VertragGueltigAb` DATE NULL DEFAULT NULL,
    `VertragGueltigBis` DATE NULL DEFAULT NULL,
    `KuendigungIntervall` CHAR(4) NULL DEFAULT NULL,
    `VerlaengerungIntervall` CHAR(4) NULL DEFAULT NULL,
    `PauseBeginn` DATE NULL DEFAULT NULL,
    `PauseEnde` DATE NULL DEFAULT NULL,
    `PauseGrund` CHAR(1) NULL DEFAULT NULL,
    `PauseModus` CHAR(1) NULL DEFAULT NULL,
    `PauseKommentar` VARCHAR(255) NULL DEFAULT NULL,
    `Erfass_Datum` DATE NULL DEFAULT NULL,
    `Erfass_ID` INT NOT NULL DEFAULT 0,
    PRIMARY KEY (`Vertrag_ID`, `Standort_ID`, `Laufzeit_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Cost items of a contract.
CREATE TABLE `tab_vertraege_kosten` (
    `Vertrag_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Kosten_LFN` INT NOT NULL,
    `Kosten_Grund` INT NOT NULL DEFAULT 0,
    `Kosten_Bezeichnung` VARCHAR(255) NULL DEFAULT NULL,
    `Kosten_Betrag` DECIMAL(12,2) NOT NULL DEFAULT 0.00,
    `Kosten_Von` DATE NULL DEFAULT NULL,
    `Kosten_Bis` DATE NULL DEFAULT NULL,
    `Kosten_Intervall` INT NOT NULL DEFAULT 10,
    PRIMARY KEY (`Vertrag_ID`, `Standort_ID`, `Kosten_LFN`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Lookup list of cost reasons. The program only reads this table.
CREATE TABLE `tab_vertraege_kostengruende` (
    `Kosten_Grund` INT NOT NULL,
    `Bezeichnung` VARCHAR(255) NOT NULL,
    PRIMARY KEY (`Kosten_Grund`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Stored contract invoices, one per contract and billed period.
CREATE TABLE `tab_vertraege_rechnungen` (
    `Vertrag_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `IntervallEnde` DATE NOT NULL,
    `ZahlungsIntervall` INT NOT NULL DEFAULT 0,
    `ZahlungsBetrag` DECIMAL(18,6) NOT NULL DEFAULT 0, -- pro-rata amount, stored unrounded
    `ZahlungsArt` INT NOT NULL DEFAULT 0,
    `Status` INT NOT NULL DEFAULT 2,
    `StatusDatum` DATETIME NULL DEFAULT NULL,
    `RechnungsDatum` DATETIME NULL DEFAULT NULL,
    `BKID_Kunde` VARCHAR(10) NULL DEFAULT NULL,
    `BKID_Dienstleister` VARCHAR(10) NULL DEFAULT NULL,
    PRIMARY KEY (`Vertrag_ID`, `Standort_ID`, `IntervallEnde`),
    KEY `ix_status_statusdatum` (`Status`, `StatusDatum`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Services a contract grants (up to six slots).
CREATE TABLE `tab_vertrag_leistungen` (
    `Rezept_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Leistung_ID` SMALLINT NOT NULL,
    `Dienstleistung_ID` INT NOT NULL,
    `Typ` SMALLINT NOT NULL DEFAULT 2,
    `DPZ` INT NOT NULL DEFAULT 1,
    `DPZ_Art` ENUM('Einheiten','Tag','Woche','Monat','Flatrate') NOT NULL DEFAULT 'Woche', -- the program reads this value list at run time: keep the order
    `GueltigAb` DATE NULL DEFAULT NULL,
    `GueltigBis` DATE NULL DEFAULT NULL,
    `Wochentage` INT NOT NULL DEFAULT 0,
    PRIMARY KEY (`Rezept_ID`, `Standort_ID`, `Leistung_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Catalogue of contract services. The program only reads this table.
CREATE TABLE `tab_vertrag_dienstleistungen` (
    `Dienstleistung_ID` INT NOT NULL,
    `Bezeichnung` VARCHAR(255) NOT NULL,
    `Typ` SMALLINT NOT NULL DEFAULT 0,
    PRIMARY KEY (`Dienstleistung_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Contract service providers. The program only reads this table.
CREATE TABLE `tab_vertrag_dienstleister` (
    `Dienstleister_ID` VARCHAR(10) NOT NULL,
    `Name_1` VARCHAR(255) NULL DEFAULT NULL,
    `Name_2` VARCHAR(255) NULL DEFAULT NULL,
    `Strasse` VARCHAR(255) NULL DEFAULT NULL,
    `Ort_ID` INT NULL DEFAULT NULL,
    `BK1_ID` VARCHAR(10) NULL DEFAULT NULL,
    `BK2_ID` VARCHAR(10) NULL DEFAULT NULL,
    `BK3_ID` VARCHAR(10) NULL DEFAULT NULL,
    PRIMARY KEY (`Dienstleister_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Contract models, shared by all locations.
CREATE TABLE `tab_vertragsmodelle` (
    `VM_ID` VARCHAR(10) NOT NULL,
    `RezeptArtID` SMALLINT NOT NULL DEFAULT 0,
    `Modellname` VARCHAR(45) NOT NULL,
    `Beschreibung` VARCHAR(255) NULL DEFAULT NULL,
    `AktivAb` DATE NOT NULL,
    `AktivBis` DATE NULL DEFAULT NULL,
    `AnzeigeTagesliste` VARCHAR(255) NULL DEFAULT NULL,
    `RO` SMALLINT NOT NULL DEFAULT 0,
    `Dienstleister_ID` VARCHAR(10) NOT NULL,
    `Abrechnung_Am` SMALLINT NOT NULL DEFAULT 0,
    `ZahlungsArt` SMALLINT NOT NULL DEFAULT 0,
    `ZahlungsIntervall` SMALLINT NOT NULL DEFAULT 0,
    `BK_ID_Dienstleister` VARCHAR(10) NULL DEFAULT NULL,
    PRIMARY KEY (`VM_ID`),
    KEY `ix_dienstleister_id` (`Dienstleister_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Services of a contract model, copied into a new contract's `tab_vertrag_leistungen`.
CREATE TABLE `tab_vm_dienstleistungen` (
    `VM_ID` VARCHAR(10) NOT NULL,
    `Dienstleistung_ID` INT NOT NULL,
    `DPZ` INT NOT NULL DEFAULT 1,
    `DPZ_Art` ENUM('Einheiten','Tag','Woche','Monat','Flatrate') NOT NULL DEFAULT 'Woche', -- the program reads this value list at run time: keep the order
    `Wochentage` INT NOT NULL DEFAULT 255,
    `UhrzeitAb` TIME NULL DEFAULT NULL,
    `UhrzeitBis` TIME NULL DEFAULT NULL,
    PRIMARY KEY (`VM_ID`, `Dienstleistung_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Cost items of a contract model, copied into a new contract's `tab_vertraege_kosten`.
CREATE TABLE `tab_vertragsmodelle_kosten` (
    `VM_ID` VARCHAR(10) NOT NULL,
    `Kosten_LFN` INT NOT NULL,
    `Kosten_Betrag` DECIMAL(12,2) NOT NULL DEFAULT 0.00,
    `Kosten_Intervall` INT NOT NULL DEFAULT 10,
    `Kosten_Bezeichnung` VARCHAR(27) NULL DEFAULT NULL,
    `Kosten_Grund` INT NOT NULL DEFAULT 0,
    PRIMARY KEY (`VM_ID`, `Kosten_LFN`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
