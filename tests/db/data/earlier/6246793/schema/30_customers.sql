-- Customers and their master data: cards, remarks, documents, accounts, contacts, addresses, insurers, tags.

-- Customers, one row per customer and location. A deleted customer keeps the row, pseudonymised and inactive.
CREATE TABLE `tab_kunden` (
    `Kunden_ID` VARCHAR(10) NOT NULL,
    `StandortID` INT NOT NULL,
    `Anrede_ID` SMALLINT NULL DEFAULT NULL,
    `Titel_ID` SMALLINT NULL DEFAULT NULL,
    `Name_1` VARCHAR(50) NULL DEFAULT NULL,
    `Name_2` VARCHAR(50) NULL DEFAULT NULL,
    `Namenszusatz` VARCHAR(15) NULL DEFAULT NULL,
    `Strasse` VARCHAR(70) NULL DEFAULT NULL,
    `Ort_ID` INT NULL DEFAULT NULL,
    `Geburtsdatum` DATE NULL DEFAULT NULL,
    `IstAktiv` TINYINT(1) NOT NULL DEFAULT 1,
    `IstArchiv` TINYINT(1) NOT NULL DEFAULT 0,
    `Bearb_ID` INT NULL DEFAULT NULL,
    `Bearb_Datum` DATETIME NULL DEFAULT NULL,
    PRIMARY KEY (`Kunden_ID`, `StandortID`),
    KEY `ix_standortid_name_2_name_1` (`StandortID`, `Name_2`, `Name_1`),
    KEY `ix_geburtsdatum` (`Geburtsdatum`),
    KEY `ix_standortid_ort_id` (`StandortID`, `Ort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Further data of a customer, one row per customer and location.
CREATE TABLE `tab_kunden_details` (
    `Kunden_ID` VARCHAR(10) NOT NULL,
    `StandortID` INT NOT NULL,
    `Schichtdienst` TINYINT(1) NOT NULL DEFAULT 0,
    `Zuzahlungsbefreiung` TINYINT(1) NOT NULL DEFAULT 0,
    `Anamnese` MEDIUMTEXT NULL DEFAULT NULL,
    `Bearb_ID` INT NULL DEFAULT NULL,
    `Bearb_Datum` DATETIME NULL DEFAULT NULL,
    `IstArchiv` TINYINT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (`Kunden_ID`, `StandortID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Insurance-card data of a customer (read from the card or typed in); one active row per customer, older rows archived.
CREATE TABLE `tab_kundendaten_kvk` (
    `KVK_ID` VARCHAR(10) NOT NULL,
    `StandortID` INT NOT NULL,
    `PatientenNr` VARCHAR(10) NOT NULL,
    `Bearb_ID` INT NULL DEFAULT NULL,
    `Bearb_Datum` DATETIME NULL DEFAULT NULL,
    `KK_Nummer` VARCHAR(9) NULL DEFAULT NULL,
    `VKNR` VARCHAR(5) NULL DEFAULT NULL,
    `VersichertenNr` VARCHAR(12) NULL DEFAULT NULL,
    `Titel` VARCHAR(15) NULL DEFAULT NULL,
    `Familienname` VARCHAR(28) NULL DEFAULT NULL,
    `Vorname` VARCHAR(28) NULL DEFAULT NULL,
    `Namenszusatz` VARCHAR(15) NULL DEFAULT NULL,
    `Strasse` VARCHAR(28) NULL DEFAULT NULL,
    `Ortsname` VARCHAR(23) NULL DEFAULT NULL,
    `PLZ` VARCHAR(7) NULL DEFAULT NULL,
    `Geburtsdatum` VARCHAR(10) NULL DEFAULT NULL,
    `Versichertenstatus` VARCHAR(4) NULL DEFAULT NULL,
    `Statusergaenzung` VARCHAR(3) NULL DEFAULT NULL,
    `Gueltigkeit` VARCHAR(4) NULL DEFAULT NULL,
    `WohnsitzlaenderCode` VARCHAR(3) NULL DEFAULT NULL,
    `istArchiv` TINYINT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (`KVK_ID`, `StandortID`),
    KEY `ix_patientennr_standortid_istarchiv` (`PatientenNr`, `StandortID`, `istArchiv`),
    KEY `ix_versichertennr` (`VersichertenNr`),
    KEY `ix_kk_nummer_standortid` (`KK_Nummer`, `StandortID`) -- the cards of an insurer at a location
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Remarks and staff tasks attached to a customer.
CREATE TABLE `tab_kunden_bemerkungen` (
    `Kunden_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Erfasser_ID` INT NOT NULL,
    `Erfass_Datum` DATETIME NOT NULL,
    `Bemerkung` VARCHAR(255) NULL DEFAULT NULL,
    `Notizen` VARCHAR(255) NULL DEFAULT NULL,
    `Faellig` DATE NULL DEFAULT NULL,
    `Erledigt` INT NOT NULL DEFAULT 0,
    `Zustaendig_ID` INT NULL DEFAULT NULL,
    `Zustaendig_istGruppe` TINYINT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (`Kunden_ID`, `Standort_ID`, `Erfasser_ID`, `Erfass_Datum`),
    KEY `ix_standort_id_faellig` (`Standort_ID`, `Faellig`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Stored documents of a customer: the list entry.
CREATE TABLE `tab_kunden_dokumente` (
    `Dokument_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Kunden_ID` VARCHAR(10) NOT NULL,
    `Bezeichnung` VARCHAR(255) NULL DEFAULT NULL,
    `Dateiname` VARCHAR(255) NULL DEFAULT NULL,
    `DocType` INT NOT NULL DEFAULT 0,
    `DocZuordnung` VARCHAR(10) NULL DEFAULT NULL,
    `Archiviert` TINYINT(1) NOT NULL DEFAULT 0,
    `Erfasser_ID` INT NULL DEFAULT NULL,
    `Erfass_Datum` DATETIME NULL DEFAULT NULL,
    PRIMARY KEY (`Dokument_ID`, `Standort_ID`),
    KEY `ix_kunden_id_standort_id` (`Kunden_ID`, `Standort_ID`),
    KEY `ix_doczuordnung_standort_id` (`DocZuordnung`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Contents of a stored document.
CREATE TABLE `tab_kunden_dokumente_daten` (
    `Dokument_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Data` MEDIUMBLOB NULL DEFAULT NULL,
    PRIMARY KEY (`Dokument_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Bank accounts of customers, and of the contract providers (those kept at location 1).
CREATE TABLE `tab_bankverbindungen` (
    `BK_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `KLM_ID` VARCHAR(10) NULL DEFAULT NULL,
    `BLZ` INT NULL DEFAULT NULL,
    `Kontonummer` VARCHAR(10) NULL DEFAULT NULL,
    `Kontoinhaber` VARCHAR(27) NULL DEFAULT NULL,
    `Beschreibung` VARCHAR(255) NULL DEFAULT NULL,
    `aktive` TINYINT(1) NOT NULL DEFAULT 1,
    `Bearb_Datum` DATETIME NULL DEFAULT NULL,
    `Bearb_ID` INT NULL DEFAULT NULL,
    PRIMARY KEY (`BK_ID`, `Standort_ID`),
    KEY `ix_klm_id_standort_id` (`KLM_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Contact entries (telephone, mobile, e-mail, messaging) of customers and of the insurers' contact persons, and (read only) of staff.
CREATE TABLE `tab_kontakte` (
    `Kontakt_ID` VARCHAR(10) NOT NULL,
    `StandortID` INT NOT NULL,
    `KAM_ID` VARCHAR(10) NOT NULL,
    `Kontaktart_ID` SMALLINT NOT NULL DEFAULT 1,
    `Kontakt` VARCHAR(60) NULL DEFAULT NULL,
    `Bemerkungen` VARCHAR(100) NULL DEFAULT NULL,
    `istPrivat` TINYINT NOT NULL DEFAULT -1,
    `Erreichbarkeit1von` TIME NULL DEFAULT NULL,
    `Erreichbarkeit1bis` TIME NULL DEFAULT NULL,
    `Erreichbarkeit2von` TIME NULL DEFAULT NULL,
    `Erreichbarkeit2bis` TIME NULL DEFAULT NULL,
    PRIMARY KEY (`Kontakt_ID`, `StandortID`),
    KEY `ix_kam_id_standortid_kontaktart_id` (`KAM_ID`, `StandortID`, `Kontaktart_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Kinds of contact.
CREATE TABLE `tab_kontaktart` (
    `Kontaktart_ID` SMALLINT NOT NULL,
    `Kontaktart` VARCHAR(255) NOT NULL,
    PRIMARY KEY (`Kontaktart_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Postal addresses; one address may have several rows (the current one and archived earlier states).
CREATE TABLE `tab_adressen` (
    `Adress_lfd` INT NOT NULL AUTO_INCREMENT, -- archived states share Adress_ID; the program never reads this
    `Adress_ID` VARCHAR(10) NOT NULL,
    `StandortID` INT NOT NULL,
    `Strasse` VARCHAR(255) NULL DEFAULT NULL,
    `Ort_ID` INT NULL DEFAULT NULL,
    `Land_ID` INT NULL DEFAULT NULL,
    `istArchiv` TINYINT(1) NOT NULL DEFAULT 0,
    `Bearb_ID` INT NULL DEFAULT NULL,
    `Bearb_Datum` DATETIME NULL DEFAULT NULL,
    PRIMARY KEY (`Adress_lfd`),
    KEY `ix_adress_id_standortid_istarchiv` (`Adress_ID`, `StandortID`, `istArchiv`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Postal codes and places, shared by all locations.
CREATE TABLE `tab_orte` (
    `Ort_ID` INT NOT NULL,
    `PLZ` VARCHAR(11) NULL DEFAULT NULL,
    `Ort` VARCHAR(50) NULL DEFAULT NULL,
    `Staat_ID` INT NOT NULL DEFAULT 0,
    PRIMARY KEY (`Ort_ID`),
    KEY `ix_plz` (`PLZ`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Countries.
CREATE TABLE `tab_laender` (
    `Land_ID` INT NOT NULL,
    `Land` VARCHAR(255) NOT NULL,
    PRIMARY KEY (`Land_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Statutory insurers.
CREATE TABLE `tab_krankenkassen_daten` (
    `KassenNr` VARCHAR(10) NOT NULL,
    `KK_Name` VARCHAR(100) NULL DEFAULT NULL,
    `KassenNrAR` VARCHAR(9) NULL DEFAULT NULL,
    `Adress_ID` VARCHAR(10) NULL DEFAULT NULL,
    `istArchiv` TINYINT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (`KassenNr`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Contact persons of insurers (insurer directory), shared by all locations.
CREATE TABLE `tab_ansprechpartner` (
    `Ansprechpartner_ID` VARCHAR(10) NOT NULL,
    `StandortID` INT NOT NULL DEFAULT 60000,
    `KL_ID` VARCHAR(10) NOT NULL,
    `Name_1` VARCHAR(255) NULL DEFAULT NULL,
    `Name_2` VARCHAR(255) NULL DEFAULT NULL,
    `Abteilung` VARCHAR(255) NULL DEFAULT NULL,
    `Position` VARCHAR(255) NULL DEFAULT NULL,
    `Adress_ID` VARCHAR(10) NULL DEFAULT NULL,
    PRIMARY KEY (`Ansprechpartner_ID`, `StandortID`),
    KEY `ix_kl_id` (`KL_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Tags ("Etiketten"), shared by all locations.
CREATE TABLE `tab_etk` (
    `Etk_ID` VARCHAR(10) NOT NULL,
    `Bereich_ID` INT NOT NULL DEFAULT 1,
    `Bezeichnung` VARCHAR(255) NOT NULL,
    `Bearb_ID` INT NULL DEFAULT NULL,
    `istAktiv` TINYINT(1) NOT NULL DEFAULT 1,
    PRIMARY KEY (`Etk_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Tag categories, shared by all locations.
CREATE TABLE `tab_etk_kategorien` (
    `Kat_ID` VARCHAR(10) NOT NULL,
    `Bereich_ID` INT NOT NULL DEFAULT 1,
    `Kategorie` VARCHAR(255) NOT NULL,
    PRIMARY KEY (`Kat_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Links between tags and categories.
CREATE TABLE `tab_etk_zu_kat` (
    `Etk_ID` VARCHAR(10) NOT NULL,
    `Kat_ID` VARCHAR(10) NOT NULL,
    PRIMARY KEY (`Etk_ID`, `Kat_ID`),
    KEY `ix_kat_id` (`Kat_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Tags assigned to customers.
CREATE TABLE `tab_etk_zuordnungen` (
    `Standort_ID` INT NOT NULL,
    `FK_ID` VARCHAR(10) NOT NULL,
    `Etk_ID` VARCHAR(10) NOT NULL,
    PRIMARY KEY (`Standort_ID`, `FK_ID`, `Etk_ID`),
    KEY `ix_etk_id` (`Etk_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
