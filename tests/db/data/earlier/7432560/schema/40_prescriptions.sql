-- Prescriptions, doctors, provider IKs and the remedy catalogues.

-- Kinds of prescription.
CREATE TABLE `tab_rezeptarten` (
    `RezeptArtID` SMALLINT NOT NULL,
    `RezeptArt` VARCHAR(26) NOT NULL,
    `RezeptArtKurz` VARCHAR(3) NULL DEFAULT NULL,
    PRIMARY KEY (`RezeptArtID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Rehasport ("RR", kind 1) and Funktionstraining ("FR", kind 2) prescriptions, one row per prescription and location. RR and FR share one number sequence.
CREATE TABLE `tab_rezepte` (
    `Rezept_ID` VARCHAR(10) NOT NULL,
    `StandortID` INT NOT NULL,
    `Kunden_ID` VARCHAR(10) NOT NULL,
    `RezeptArtID` SMALLINT NOT NULL,
    `FormVersion` TINYINT NOT NULL DEFAULT 2,
    `Arzt_ID` VARCHAR(10) NULL DEFAULT NULL,
    `BSNR` VARCHAR(9) NULL DEFAULT NULL,
    `KVK_ID` VARCHAR(10) NULL DEFAULT NULL,
    `IK_lfd` INT NOT NULL DEFAULT 0,
    `Ausstellungsdatum` DATE NULL DEFAULT NULL,
    `ErfassungDatum` DATETIME NULL DEFAULT NULL,
    `istFertig` TINYINT NOT NULL DEFAULT 0,
    `FertigDatum` DATE NULL DEFAULT NULL,
    `korrigiert` TINYINT(1) NOT NULL DEFAULT 0,
    `GueltigAb` DATE NULL DEFAULT NULL,
    `GueltigBis` DATE NULL DEFAULT NULL,
    `Genehmigungsdatum` DATE NULL DEFAULT NULL,
    `GKZ` VARCHAR(255) NULL DEFAULT NULL,
    `Anzahl` INT NOT NULL DEFAULT 0,
    `EinheitenUndLaufzeit` INT NOT NULL DEFAULT 0,
    `DurchfuehrungProWoche` INT NOT NULL DEFAULT 0,
    `AnzGenMon_Fkt` INT NOT NULL DEFAULT 0,
    `EmpfAnzProWoche` INT NOT NULL DEFAULT 0,
    `UebungseinheitenEmpfohlen` INT NOT NULL DEFAULT 0,
    `AnzEmpfohlen` INT NOT NULL DEFAULT 0,
    `BegruendungDurchfuehrungProWoche` VARCHAR(50) NULL DEFAULT NULL,
    `BegFoVo` TINYINT(1) NOT NULL DEFAULT 0,
    `BegFoVo_Text` VARCHAR(255) NULL DEFAULT NULL,
    `Sportart` INT NOT NULL DEFAULT 0,
    `SonstigerEmpfohlenerRehasport` VARCHAR(50) NULL DEFAULT NULL,
    `Sonderfaelle` INT NOT NULL DEFAULT 0,
    `Herzgruppenart` TINYINT NOT NULL DEFAULT 0,
    `Erstteilnahme` DATE NULL DEFAULT NULL,
    `GeplanteErstteilnahme` DATE NULL DEFAULT NULL,
    `istLaengstensBis` TINYINT(1) NOT NULL DEFAULT 0,
    `HerzgruppenZusatzAngaben` TEXT NULL DEFAULT NULL,
    `Diagnose1` VARCHAR(255) NULL DEFAULT NULL,
    `Diagnose2` VARCHAR(255) NULL DEFAULT NULL,
    `Diagnose3` VARCHAR(255) NULL DEFAULT NULL,
    `Nebendiagnose` VARCHAR(255) NULL DEFAULT NULL,
    `ICD10_HD` VARCHAR(10) NULL DEFAULT NULL,
    `ICD10_ND` VARCHAR(10) NULL DEFAULT NULL,
    `eThB` TINYINT(1) NOT NULL DEFAULT 0,
    `RehaKatNr` INT NOT NULL DEFAULT 0,
    `RehaPosNr` VARCHAR(6) NULL DEFAULT NULL,
    `AbgebrochenAm` DATE NULL DEFAULT NULL,
    `AR` TINYINT NOT NULL DEFAULT 0,
    `RezeptwertGesamt1` DECIMAL(12,2) NULL DEFAULT NULL,
    `AR1_Datum` DATETIME NULL DEFAULT NULL,
    `AR1_BisDatum` DATE NULL DEFAULT NULL,
    `BN1` VARCHAR(10) NULL DEFAULT NULL,
    `RN1` VARCHAR(21) NULL DEFAULT NULL,
    `RezeptwertGesamt2` DECIMAL(12,2) NULL DEFAULT NULL,
    `AR2_Datum` DATETIME NULL DEFAULT NULL,
    `AR2_BisDatum` DATE NULL DEFAULT NULL,
    `BN2` VARCHAR(10) NULL DEFAULT NULL,
    `RN2` VARCHAR(21) NULL DEFAULT NULL,
    `BN` VARCHAR(10) NULL DEFAULT NULL,
    `RN` VARCHAR(21) NULL DEFAULT NULL,
    `AR3_Datum` DATETIME NULL DEFAULT NULL,
    `Rezeptwert` DECIMAL(12,2) NULL DEFAULT NULL,
    PRIMARY KEY (`Rezept_ID`, `StandortID`),
    KEY `idx_kunde` (`Kunden_ID`, `StandortID`),
    KEY `ix_kvk_id_standortid` (`KVK_ID`, `StandortID`),
    KEY `ix_istfertig_rezeptartid` (`istFertig`, `RezeptArtID`),
    KEY `ix_standortid_istfertig` (`StandortID`, `istFertig`), -- the open prescriptions of a location
    KEY `ix_standortid_istfertig_gueltigbis` (`StandortID`, `istFertig`, `GueltigBis`) -- and by approval end
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Physiotherapy ("PR", kind 3) and occupational-therapy ("ER", kind 5) prescriptions. PR and ER share one number sequence. Optional table: code that uses it runs only when it exists.
CREATE TABLE `tab_rezepte_pt` (
    `Rezept_ID` VARCHAR(10) NOT NULL,
    `StandortID` INT NOT NULL,
    `Kunden_ID` VARCHAR(10) NOT NULL,
    `RezeptArtID` SMALLINT NOT NULL,
    `Arzt_ID` VARCHAR(10) NULL DEFAULT NULL,
    `BSNR` VARCHAR(9) NULL DEFAULT NULL,
    `KVK_ID` VARCHAR(10) NULL DEFAULT NULL,
    `IK_lfd` INT NOT NULL DEFAULT 0,
    `Ausstellungsdatum` DATE NULL DEFAULT NULL,
    `ErfassungsDatum` DATETIME NULL DEFAULT NULL,
    `istFertig` TINYINT NOT NULL DEFAULT 0,
    `FertigDatum` DATE NULL DEFAULT NULL,
    `korrigiert` TINYINT(1) NOT NULL DEFAULT 0,
    `Anzahl` INT NOT NULL DEFAULT 0,
    `VM1` SMALLINT NOT NULL DEFAULT 0,
    `VM2` SMALLINT NOT NULL DEFAULT 0,
    `DPW1` SMALLINT NOT NULL DEFAULT 0,
    `DPW2` SMALLINT NOT NULL DEFAULT 0,
    `HM1` VARCHAR(255) NULL DEFAULT NULL,
    `HM2` VARCHAR(255) NULL DEFAULT NULL,
    `HMP1` INT NOT NULL DEFAULT 0,
    `HMP2` INT NOT NULL DEFAULT 0,
    `AbrechnungsKat_ID` VARCHAR(10) NULL DEFAULT NULL,
    `Erstverordnung` SMALLINT NOT NULL DEFAULT 0,
    `Gruppentherapie` TINYINT(1) NOT NULL DEFAULT 0,
    `Hausbesuch` TINYINT(1) NOT NULL DEFAULT 0,
    `Therapiebericht` TINYINT(1) NOT NULL DEFAULT 0,
    `UnfallFolgen` TINYINT(1) NULL DEFAULT NULL,
    `BVG` TINYINT(1) NULL DEFAULT NULL,
    `EWRCH` TINYINT(1) NULL DEFAULT NULL,
    `Zuzahlungsbefreiung` TINYINT(1) NOT NULL DEFAULT 0,
    `VerordnungAusserhalbRegelfall` TINYINT(1) NOT NULL DEFAULT 0,
    `Indikationsschluessel` VARCHAR(4) NULL DEFAULT NULL,
    `Diagnose1` VARCHAR(500) NULL DEFAULT NULL,
    `Diagnose2` VARCHAR(500) NULL DEFAULT NULL,
    `Diagnose3` VARCHAR(500) NULL DEFAULT NULL,
    PRIMARY KEY (`Rezept_ID`, `StandortID`),
    KEY `idx_kunde` (`Kunden_ID`, `StandortID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A patient's consent to electronic signatures for one prescription; a row exists only while consent is given.
CREATE TABLE `tab_rezepte_dsig` (
    `Rezept_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `gueltigAb` DATE NULL DEFAULT NULL,
    `gueltigBis` DATE NULL DEFAULT NULL,
    PRIMARY KEY (`Rezept_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Prescribing doctors, shared by all locations.
CREATE TABLE `tab_aerzte` (
    `Arzt_ID` VARCHAR(10) NOT NULL,
    `Bezeichnung` VARCHAR(250) NULL DEFAULT NULL,
    `Name_1` VARCHAR(50) NOT NULL,
    `Name_2` VARCHAR(50) NULL DEFAULT NULL,
    `VertragsArztNr` VARCHAR(10) NULL DEFAULT NULL,
    `Strasse` VARCHAR(50) NULL DEFAULT NULL,
    `Ort_ID` INT NULL DEFAULT NULL,
    `Koronarsport` TINYINT(1) NOT NULL DEFAULT 0,
    `istArchiv` TINYINT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (`Arzt_ID`),
    KEY `ix_vertragsarztnr` (`VertragsArztNr`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Practice sites of doctors.
CREATE TABLE `tab_aerzte_bts` (
    `Betriebsstaette_ID` VARCHAR(10) NOT NULL,
    `Arzt_ID` VARCHAR(10) NOT NULL,
    `BSNR` VARCHAR(9) NULL DEFAULT NULL,
    `Strasse` VARCHAR(255) NULL DEFAULT NULL,
    `Ort_ID` INT NULL DEFAULT NULL,
    PRIMARY KEY (`Betriebsstaette_ID`),
    KEY `ix_arzt_id` (`Arzt_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The operator's provider IK numbers per location and prescription kind.
CREATE TABLE `tab_iknummern` (
    `IK_lfd` INT NOT NULL,
    `Standort_ID` INT NOT NULL,
    `RezeptArtID` SMALLINT NOT NULL,
    `IK_Nummer` VARCHAR(9) NOT NULL,
    `Beschreibung` VARCHAR(50) NULL DEFAULT NULL,
    `IK_Modus` INT NOT NULL DEFAULT 0,
    `istAktiv` TINYINT(1) NOT NULL DEFAULT 1,
    `IK_ID` TINYINT NULL DEFAULT NULL,
    `AnzeigeRE` VARCHAR(255) NULL DEFAULT NULL,
    PRIMARY KEY (`IK_lfd`, `Standort_ID`),
    KEY `ix_ik_nummer` (`IK_Nummer`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Catalogue positions of Rehasport and Funktionstraining with prices and their validity history.
CREATE TABLE `tab_hmk_rehakatalog` (
    `RehaKatNr` INT NOT NULL,
    `RehaPosNr` VARCHAR(6) NOT NULL,
    `GueltigAb` DATE NOT NULL,
    `Bezeichnung` VARCHAR(255) NOT NULL,
    `Kategorie` VARCHAR(50) NULL DEFAULT NULL,
    `Wert` DECIMAL(12,2) NOT NULL DEFAULT 0.00,
    `WertInCent` INT NOT NULL DEFAULT 0,
    `TK` VARCHAR(5) NULL DEFAULT NULL,
    PRIMARY KEY (`RehaKatNr`, `RehaPosNr`, `GueltigAb`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Base catalogue of remedies (physiotherapy and occupational therapy), shared by all locations.
CREATE TABLE `tab_hmk_vorlage` (
    `HML_ID` VARCHAR(10) NOT NULL,
    `Positionsnummer` VARCHAR(4) NOT NULL,
    `Leistungsbezeichnung` VARCHAR(255) NOT NULL,
    `Leistungserbringer` SMALLINT NOT NULL DEFAULT 0,
    PRIMARY KEY (`HML_ID`),
    UNIQUE KEY `uq_positionsnummer` (`Positionsnummer`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Billing categories (price lists) of remedies.
CREATE TABLE `tab_hmk_abrechnungskategorie` (
    `AK_ID` VARCHAR(10) NOT NULL,
    `Bezeichnung` VARCHAR(255) NOT NULL,
    `GueltigAb` DATE NOT NULL,
    `TK` VARCHAR(5) NULL DEFAULT NULL,
    `istArchiv` TINYINT(1) NOT NULL DEFAULT 0,
    `Parent_AK_ID` VARCHAR(10) NULL DEFAULT NULL,
    `HasParent` TINYINT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (`AK_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Which insurers bill by which category.
CREATE TABLE `tab_hmk_krankenkasse_kategorie` (
    `KassenNr` VARCHAR(10) NOT NULL,
    `AK_ID` VARCHAR(10) NOT NULL,
    PRIMARY KEY (`KassenNr`, `AK_ID`),
    KEY `ix_ak_id` (`AK_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Prices per billing category and position.
CREATE TABLE `tab_hmk_abrechnungskatalog` (
    `Abrechnungskategorie_ID` VARCHAR(10) NOT NULL,
    `Positionsnummer` INT NOT NULL,
    `Bezeichnung_bei_KK` VARCHAR(255) NOT NULL,
    `Einzelpreis` DECIMAL(12,2) NOT NULL DEFAULT 0.00,
    `Einzelzuzahlung` DECIMAL(12,2) NOT NULL DEFAULT 0.00,
    `MAV` SMALLINT NOT NULL DEFAULT 0,
    PRIMARY KEY (`Abrechnungskategorie_ID`, `Positionsnummer`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
