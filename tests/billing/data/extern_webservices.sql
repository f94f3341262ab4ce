-- The billing centre's tables that the direct transfer writes, as a stand-in database
-- "extern_webservices" for the tests.
CREATE TABLE abrechnung_transfernummer (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    ik VARCHAR(9) NOT NULL,
    srzh_abrechnungsnummer VARCHAR(50) NOT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE abrechnung_verordnung (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    id_transfernummer INT NOT NULL,
    belegnummer VARCHAR(20) NOT NULL,
    belegnummerdruck VARCHAR(30) NULL,
    name VARCHAR(47) NULL,
    vorname VARCHAR(30) NULL,
    plz VARCHAR(10) NULL,
    ort VARCHAR(40) NULL,
    strasse VARCHAR(60) NULL,
    geburtsdatum DATE NULL,
    versnr VARCHAR(12) NULL,
    verschreibungsdatum DATE NULL,
    genehmigungsdatum DATE NULL,
    genehmigungskennzeichen VARCHAR(50) NULL,
    betriebsstaettennummer VARCHAR(9) NULL,
    lebenslangearztnummer VARCHAR(10) NULL,
    kassenik VARCHAR(9) NULL,
    abrechnungscode VARCHAR(2) NULL,
    laenderkz VARCHAR(3) NULL,
    bruttogesamt DECIMAL(12,2) NULL,
    status VARCHAR(10) NULL,
    verordnungstyp INT NULL,
    verordnungsart INT NULL,
    verordnungsmuster INT NULL,
    bundesland VARCHAR(10) NULL,
    ideinlieferungsart INT NULL,
    idabrechnungsart INT NULL,
    FOREIGN KEY (id_transfernummer) REFERENCES abrechnung_transfernummer (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE abrechnung_verordnungheilmittel (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    id_verordnung INT NOT NULL,
    positionsnummer VARCHAR(6) NULL,
    gesamtpreis DECIMAL(12,2) NULL,
    anzahl INT NULL,
    bezeichnung VARCHAR(100) NULL,
    FOREIGN KEY (id_verordnung) REFERENCES abrechnung_verordnung (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE abrechnung_verordnungtermine (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    id_heilmittel INT NOT NULL,
    behandlungsdatum DATE NOT NULL,
    einzelpreis DECIMAL(12,4) NULL,
    eTNB TINYINT NOT NULL DEFAULT 0,
    FOREIGN KEY (id_heilmittel) REFERENCES abrechnung_verordnungheilmittel (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE abrechnung_verordnungdokument (
    id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
    id_verordnung INT NOT NULL,
    dokument LONGBLOB NULL,
    lfd_dokNr INT NOT NULL,
    FOREIGN KEY (id_verordnung) REFERENCES abrechnung_verordnung (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
