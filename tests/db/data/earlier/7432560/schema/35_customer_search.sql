-- The search index of the customer overview. Its search compares the typed text with LIKE
-- '%text%' against a customer's names, street and number and against every contact entry, which
-- no ordinary index can answer; these tables hold every three-character piece of those texts, so
-- a search for a text of three or more characters can first narrow the customers to those having
-- all of its pieces and then compare only them. The triggers keep the pieces in step with every
-- insert, change and deletion; the pieces use the collation of the texts they come from, so a
-- piece matches wherever a character of the text would match in LIKE.

-- Pieces of the customer's own texts (Name_1, Name_2, Namenszusatz, Strasse, Kunden_ID).
CREATE TABLE `tab_kunden_suchteile` (
    `Teil` VARCHAR(3) NOT NULL,
    `StandortID` INT NOT NULL,
    `Kunden_ID` VARCHAR(10) NOT NULL,
    PRIMARY KEY (`Teil`, `StandortID`, `Kunden_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Pieces of the contact entries, with the owner the search lists.
CREATE TABLE `tab_kontakte_suchteile` (
    `Teil` VARCHAR(3) NOT NULL,
    `StandortID` INT NOT NULL,
    `Kontakt_ID` VARCHAR(10) NOT NULL,
    `KAM_ID` VARCHAR(10) NOT NULL,
    PRIMARY KEY (`Teil`, `StandortID`, `Kontakt_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A row's pieces are deleted one by one by their full key (so a change locks only its own index
-- rows, never a range another workstation inserts into) and written again, only when a searched
-- text or the key changed; texts compare as bytes, since a change of case or of trailing blanks
-- changes what LIKE finds.
CREATE TRIGGER `trg_kunden_suchteile_ai` AFTER INSERT ON `tab_kunden` FOR EACH ROW
INSERT IGNORE INTO tab_kunden_suchteile (Teil, StandortID, Kunden_ID)
WITH RECURSIVE texte (t) AS (
    SELECT NEW.Name_1 UNION ALL
    SELECT NEW.Name_2 UNION ALL
    SELECT NEW.Namenszusatz UNION ALL
    SELECT NEW.Strasse UNION ALL
    SELECT NEW.Kunden_ID),
stellen (t, i) AS (SELECT t, 1 FROM texte WHERE CHAR_LENGTH(t) >= 3
    UNION ALL SELECT t, i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(t))
SELECT SUBSTRING(t, i, 3), NEW.StandortID, NEW.Kunden_ID FROM stellen;

CREATE TRIGGER `trg_kunden_suchteile_bu` BEFORE UPDATE ON `tab_kunden` FOR EACH ROW
DELETE s FROM tab_kunden_suchteile s JOIN (
WITH RECURSIVE texte (t) AS (
    SELECT OLD.Name_1 UNION ALL
    SELECT OLD.Name_2 UNION ALL
    SELECT OLD.Namenszusatz UNION ALL
    SELECT OLD.Strasse UNION ALL
    SELECT OLD.Kunden_ID),
stellen (t, i) AS (SELECT t, 1 FROM texte WHERE CHAR_LENGTH(t) >= 3
    UNION ALL SELECT t, i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(t))
SELECT SUBSTRING(t, i, 3) AS Teil FROM stellen) AS alt ON s.Teil = alt.Teil
WHERE s.StandortID = OLD.StandortID AND s.Kunden_ID = OLD.Kunden_ID AND NOT (CAST(OLD.Name_1 AS BINARY) <=> CAST(NEW.Name_1 AS BINARY)
    AND CAST(OLD.Name_2 AS BINARY) <=> CAST(NEW.Name_2 AS BINARY)
    AND CAST(OLD.Namenszusatz AS BINARY) <=> CAST(NEW.Namenszusatz AS BINARY)
    AND CAST(OLD.Strasse AS BINARY) <=> CAST(NEW.Strasse AS BINARY)
    AND CAST(OLD.Kunden_ID AS BINARY) <=> CAST(NEW.Kunden_ID AS BINARY)
    AND OLD.StandortID = NEW.StandortID);

CREATE TRIGGER `trg_kunden_suchteile_au` AFTER UPDATE ON `tab_kunden` FOR EACH ROW
INSERT IGNORE INTO tab_kunden_suchteile (Teil, StandortID, Kunden_ID)
WITH RECURSIVE texte (t) AS (
    SELECT NEW.Name_1 UNION ALL
    SELECT NEW.Name_2 UNION ALL
    SELECT NEW.Namenszusatz UNION ALL
    SELECT NEW.Strasse UNION ALL
    SELECT NEW.Kunden_ID),
stellen (t, i) AS (SELECT t, 1 FROM texte WHERE CHAR_LENGTH(t) >= 3
    UNION ALL SELECT t, i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(t))
SELECT SUBSTRING(t, i, 3), NEW.StandortID, NEW.Kunden_ID FROM stellen
WHERE NOT (CAST(OLD.Name_1 AS BINARY) <=> CAST(NEW.Name_1 AS BINARY)
    AND CAST(OLD.Name_2 AS BINARY) <=> CAST(NEW.Name_2 AS BINARY)
    AND CAST(OLD.Namenszusatz AS BINARY) <=> CAST(NEW.Namenszusatz AS BINARY)
    AND CAST(OLD.Strasse AS BINARY) <=> CAST(NEW.Strasse AS BINARY)
    AND CAST(OLD.Kunden_ID AS BINARY) <=> CAST(NEW.Kunden_ID AS BINARY)
    AND OLD.StandortID = NEW.StandortID);

CREATE TRIGGER `trg_kunden_suchteile_ad` AFTER DELETE ON `tab_kunden` FOR EACH ROW
DELETE s FROM tab_kunden_suchteile s JOIN (
WITH RECURSIVE texte (t) AS (
    SELECT OLD.Name_1 UNION ALL
    SELECT OLD.Name_2 UNION ALL
    SELECT OLD.Namenszusatz UNION ALL
    SELECT OLD.Strasse UNION ALL
    SELECT OLD.Kunden_ID),
stellen (t, i) AS (SELECT t, 1 FROM texte WHERE CHAR_LENGTH(t) >= 3
    UNION ALL SELECT t, i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(t))
SELECT SUBSTRING(t, i, 3) AS Teil FROM stellen) AS alt ON s.Teil = alt.Teil
WHERE s.StandortID = OLD.StandortID AND s.Kunden_ID = OLD.Kunden_ID;

CREATE TRIGGER `trg_kontakte_suchteile_ai` AFTER INSERT ON `tab_kontakte` FOR EACH ROW
INSERT IGNORE INTO tab_kontakte_suchteile (Teil, StandortID, Kontakt_ID, KAM_ID)
WITH RECURSIVE stellen (i) AS (SELECT 1 FROM DUAL WHERE CHAR_LENGTH(NEW.Kontakt) >= 3
    UNION ALL SELECT i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(NEW.Kontakt))
SELECT SUBSTRING(NEW.Kontakt, i, 3), NEW.StandortID, NEW.Kontakt_ID, NEW.KAM_ID FROM stellen;

CREATE TRIGGER `trg_kontakte_suchteile_bu` BEFORE UPDATE ON `tab_kontakte` FOR EACH ROW
DELETE s FROM tab_kontakte_suchteile s JOIN (
WITH RECURSIVE stellen (i) AS (SELECT 1 FROM DUAL WHERE CHAR_LENGTH(OLD.Kontakt) >= 3
    UNION ALL SELECT i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(OLD.Kontakt))
SELECT SUBSTRING(OLD.Kontakt, i, 3) AS Teil FROM stellen) AS alt ON s.Teil = alt.Teil
WHERE s.StandortID = OLD.StandortID AND s.Kontakt_ID = OLD.Kontakt_ID AND NOT (CAST(OLD.Kontakt AS BINARY) <=> CAST(NEW.Kontakt AS BINARY)
    AND CAST(OLD.Kontakt_ID AS BINARY) <=> CAST(NEW.Kontakt_ID AS BINARY)
    AND CAST(OLD.KAM_ID AS BINARY) <=> CAST(NEW.KAM_ID AS BINARY)
    AND OLD.StandortID = NEW.StandortID);

CREATE TRIGGER `trg_kontakte_suchteile_au` AFTER UPDATE ON `tab_kontakte` FOR EACH ROW
INSERT IGNORE INTO tab_kontakte_suchteile (Teil, StandortID, Kontakt_ID, KAM_ID)
WITH RECURSIVE stellen (i) AS (SELECT 1 FROM DUAL WHERE CHAR_LENGTH(NEW.Kontakt) >= 3
    UNION ALL SELECT i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(NEW.Kontakt))
SELECT SUBSTRING(NEW.Kontakt, i, 3), NEW.StandortID, NEW.Kontakt_ID, NEW.KAM_ID FROM stellen
WHERE NOT (CAST(OLD.Kontakt AS BINARY) <=> CAST(NEW.Kontakt AS BINARY)
    AND CAST(OLD.Kontakt_ID AS BINARY) <=> CAST(NEW.Kontakt_ID AS BINARY)
    AND CAST(OLD.KAM_ID AS BINARY) <=> CAST(NEW.KAM_ID AS BINARY)
    AND OLD.StandortID = NEW.StandortID);

CREATE TRIGGER `trg_kontakte_suchteile_ad` AFTER DELETE ON `tab_kontakte` FOR EACH ROW
DELETE s FROM tab_kontakte_suchteile s JOIN (
WITH RECURSIVE stellen (i) AS (SELECT 1 FROM DUAL WHERE CHAR_LENGTH(OLD.Kontakt) >= 3
    UNION ALL SELECT i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(OLD.Kontakt))
SELECT SUBSTRING(OLD.Kontakt, i, 3) AS Teil FROM stellen) AS alt ON s.Teil = alt.Teil
WHERE s.StandortID = OLD.StandortID AND s.Kontakt_ID = OLD.Kontakt_ID;
