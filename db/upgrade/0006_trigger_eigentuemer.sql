-- Trigger und Prozeduren werden neu angelegt
-- The visit counts' procedures run with the rights of the trigger that calls them (SQL SECURITY
-- INVOKER, db/schema/85_visit_counts.sql), and every trigger is made again by the account that runs
-- this step, or by its current role when the role holds the rights (the program adds the DEFINER):
-- a trigger runs as its definer, and one whose definer account was dropped fails every write to its
-- table. Each table's triggers are dropped and made again in the schema's order while the table is
-- locked, so no write of another workstation meets it without them. (CREATE OR REPLACE TRIGGER
-- would need no lock, but the server then leaves stray trigger files behind now and then.)

CREATE OR REPLACE PROCEDURE `qv_besuche_zaehlen`(IN p_rkv VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    IN p_standort INT)
SQL SECURITY INVOKER
INSERT INTO tab_rezepte_besuche (RKV_ID, Standort_ID, Besuche, BesucheNachAR, LetzterBesuch)
SELECT z.RKV_ID, z.Standort_ID,
    (SELECT COUNT(*) FROM tab_besuchsverlauf h WHERE h.RKV_ID = z.RKV_ID AND h.StandortID = z.Standort_ID
        AND h.Leistung & 126),
    (SELECT COUNT(*) FROM tab_besuchsverlauf h WHERE h.RKV_ID = z.RKV_ID AND h.StandortID = z.Standort_ID
        AND h.Leistung & 126 AND h.Datum > CONCAT(IFNULL(z.LetzteAR, '1900-01-01'), ' 23:59:59')),
    (SELECT MAX(h.Datum) FROM tab_besuchsverlauf h WHERE h.RKV_ID = z.RKV_ID AND h.StandortID = z.Standort_ID
        AND h.Leistung & 126)
FROM tab_rezepte_besuche z
WHERE z.RKV_ID = p_rkv AND z.Standort_ID = p_standort
ON DUPLICATE KEY UPDATE Besuche = VALUES(Besuche), BesucheNachAR = VALUES(BesucheNachAR),
    LetzterBesuch = VALUES(LetzterBesuch);

CREATE OR REPLACE PROCEDURE `qv_abrechnungen_zaehlen`(IN p_rkv VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    IN p_standort INT)
SQL SECURITY INVOKER
UPDATE tab_rezepte_besuche z SET
    z.LetzteAR = (SELECT MAX(a.AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID = z.RKV_ID
        AND a.Standort_ID = z.Standort_ID AND a.Stufe IN ('TA', 'EA')),
    z.AnzahlAR = (SELECT COUNT(*) FROM tab_rezepte_ar a WHERE a.Rezept_ID = z.RKV_ID
        AND a.Standort_ID = z.Standort_ID AND a.Stufe IN ('TA', 'EA')),
    z.Stufe = (SELECT a.Stufe FROM tab_rezepte_ar a WHERE a.Rezept_ID = z.RKV_ID
        AND a.Standort_ID = z.Standort_ID AND a.Stufe NOT IN ('storno', 'sysstorno', 'inv')
        ORDER BY a.AR_Bis DESC, a.Stufe DESC LIMIT 1),
    z.BesucheNachAR = (SELECT COUNT(*) FROM tab_besuchsverlauf h WHERE h.RKV_ID = z.RKV_ID
        AND h.StandortID = z.Standort_ID AND h.Leistung & 126
        AND h.Datum > CONCAT(IFNULL(z.LetzteAR, '1900-01-01'), ' 23:59:59'))
WHERE z.RKV_ID = p_rkv AND z.Standort_ID = p_standort;

LOCK TABLES `tab_kunden` WRITE;

DROP TRIGGER IF EXISTS `trg_kunden_suchteile_ad`;
DROP TRIGGER IF EXISTS `trg_kunden_suchteile_au`;
DROP TRIGGER IF EXISTS `trg_kunden_suchteile_bu`;
DROP TRIGGER IF EXISTS `trg_kunden_suchteile_ai`;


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

UNLOCK TABLES;

LOCK TABLES `tab_kontakte` WRITE;

DROP TRIGGER IF EXISTS `trg_kontakte_suchteile_ad`;
DROP TRIGGER IF EXISTS `trg_kontakte_suchteile_au`;
DROP TRIGGER IF EXISTS `trg_kontakte_suchteile_bu`;
DROP TRIGGER IF EXISTS `trg_kontakte_suchteile_ai`;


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

UNLOCK TABLES;

LOCK TABLES `tab_besuchsverlauf` WRITE;

DROP TRIGGER IF EXISTS `trg_besuche_zaehlen_ad`;
DROP TRIGGER IF EXISTS `trg_besuche_zaehlen_bd`;
DROP TRIGGER IF EXISTS `trg_besuche_zaehlen_au_neu`;
DROP TRIGGER IF EXISTS `trg_besuche_zaehlen_au`;
DROP TRIGGER IF EXISTS `trg_besuche_zaehlen_bu`;
DROP TRIGGER IF EXISTS `trg_besuche_zaehlen_bi`;


CREATE TRIGGER `trg_besuche_zaehlen_bi` BEFORE INSERT ON `tab_besuchsverlauf` FOR EACH ROW
INSERT INTO tab_rezepte_besuche (RKV_ID, Standort_ID, Besuche, BesucheNachAR, LetzterBesuch)
SELECT NEW.RKV_ID, NEW.StandortID, 1, NEW.Datum > '1900-01-01 23:59:59', NEW.Datum FROM DUAL
WHERE NEW.Leistung & 126
ON DUPLICATE KEY UPDATE Besuche = Besuche + 1,
    BesucheNachAR = BesucheNachAR + (NEW.Datum > CONCAT(IFNULL(LetzteAR, '1900-01-01'), ' 23:59:59')),
    LetzterBesuch = GREATEST(IFNULL(LetzterBesuch, NEW.Datum), NEW.Datum);

CREATE TRIGGER `trg_besuche_zaehlen_bu` BEFORE UPDATE ON `tab_besuchsverlauf` FOR EACH ROW
INSERT INTO tab_rezepte_besuche (RKV_ID, Standort_ID)
SELECT OLD.RKV_ID, OLD.StandortID FROM DUAL WHERE OLD.Leistung & 126 AND NOT (OLD.RKV_ID <=> NEW.RKV_ID
    AND OLD.StandortID <=> NEW.StandortID AND OLD.Datum <=> NEW.Datum AND OLD.Leistung <=> NEW.Leistung)
UNION SELECT NEW.RKV_ID, NEW.StandortID FROM DUAL WHERE NEW.Leistung & 126 AND NOT (OLD.RKV_ID <=> NEW.RKV_ID
    AND OLD.StandortID <=> NEW.StandortID AND OLD.Datum <=> NEW.Datum AND OLD.Leistung <=> NEW.Leistung)
ON DUPLICATE KEY UPDATE Besuche = Besuche;

CREATE TRIGGER `trg_besuche_zaehlen_au` AFTER UPDATE ON `tab_besuchsverlauf` FOR EACH ROW
CALL qv_besuche_zaehlen(IF(OLD.Leistung & 126 AND NOT (OLD.RKV_ID <=> NEW.RKV_ID AND OLD.StandortID <=> NEW.StandortID
    AND OLD.Datum <=> NEW.Datum AND OLD.Leistung <=> NEW.Leistung), OLD.RKV_ID, NULL), OLD.StandortID);

CREATE TRIGGER `trg_besuche_zaehlen_au_neu` AFTER UPDATE ON `tab_besuchsverlauf` FOR EACH ROW
FOLLOWS `trg_besuche_zaehlen_au`
CALL qv_besuche_zaehlen(IF(NEW.Leistung & 126 AND NOT (OLD.RKV_ID <=> NEW.RKV_ID AND OLD.StandortID <=> NEW.StandortID
    AND OLD.Datum <=> NEW.Datum AND OLD.Leistung <=> NEW.Leistung) AND NOT (OLD.RKV_ID <=> NEW.RKV_ID
    AND OLD.StandortID <=> NEW.StandortID AND OLD.Leistung & 126), NEW.RKV_ID, NULL), NEW.StandortID);

CREATE TRIGGER `trg_besuche_zaehlen_bd` BEFORE DELETE ON `tab_besuchsverlauf` FOR EACH ROW
INSERT INTO tab_rezepte_besuche (RKV_ID, Standort_ID)
SELECT OLD.RKV_ID, OLD.StandortID FROM DUAL WHERE OLD.Leistung & 126
ON DUPLICATE KEY UPDATE Besuche = Besuche;

CREATE TRIGGER `trg_besuche_zaehlen_ad` AFTER DELETE ON `tab_besuchsverlauf` FOR EACH ROW
CALL qv_besuche_zaehlen(IF(OLD.Leistung & 126, OLD.RKV_ID, NULL), OLD.StandortID);

UNLOCK TABLES;

LOCK TABLES `tab_rezepte_ar` WRITE;

DROP TRIGGER IF EXISTS `trg_besuche_ar_ad`;
DROP TRIGGER IF EXISTS `trg_besuche_ar_au_neu`;
DROP TRIGGER IF EXISTS `trg_besuche_ar_au`;
DROP TRIGGER IF EXISTS `trg_besuche_ar_ai`;
DROP TRIGGER IF EXISTS `trg_besuche_ar_bd`;
DROP TRIGGER IF EXISTS `trg_besuche_ar_bu`;
DROP TRIGGER IF EXISTS `trg_besuche_ar_bi`;


CREATE TRIGGER `trg_besuche_ar_bi` BEFORE INSERT ON `tab_rezepte_ar` FOR EACH ROW
INSERT INTO tab_rezepte_besuche (RKV_ID, Standort_ID) VALUES (NEW.Rezept_ID, NEW.Standort_ID)
ON DUPLICATE KEY UPDATE Besuche = Besuche;

CREATE TRIGGER `trg_besuche_ar_bu` BEFORE UPDATE ON `tab_rezepte_ar` FOR EACH ROW
INSERT INTO tab_rezepte_besuche (RKV_ID, Standort_ID)
SELECT OLD.Rezept_ID, OLD.Standort_ID FROM DUAL WHERE NOT (OLD.Rezept_ID <=> NEW.Rezept_ID
    AND OLD.Standort_ID <=> NEW.Standort_ID AND OLD.AR_Bis <=> NEW.AR_Bis AND OLD.Stufe <=> NEW.Stufe)
UNION SELECT NEW.Rezept_ID, NEW.Standort_ID FROM DUAL WHERE NOT (OLD.Rezept_ID <=> NEW.Rezept_ID
    AND OLD.Standort_ID <=> NEW.Standort_ID AND OLD.AR_Bis <=> NEW.AR_Bis AND OLD.Stufe <=> NEW.Stufe)
ON DUPLICATE KEY UPDATE Besuche = Besuche;

CREATE TRIGGER `trg_besuche_ar_bd` BEFORE DELETE ON `tab_rezepte_ar` FOR EACH ROW
INSERT INTO tab_rezepte_besuche (RKV_ID, Standort_ID) VALUES (OLD.Rezept_ID, OLD.Standort_ID)
ON DUPLICATE KEY UPDATE Besuche = Besuche;

CREATE TRIGGER `trg_besuche_ar_ai` AFTER INSERT ON `tab_rezepte_ar` FOR EACH ROW
CALL qv_abrechnungen_zaehlen(NEW.Rezept_ID, NEW.Standort_ID);

CREATE TRIGGER `trg_besuche_ar_au` AFTER UPDATE ON `tab_rezepte_ar` FOR EACH ROW
CALL qv_abrechnungen_zaehlen(IF(NOT (OLD.Rezept_ID <=> NEW.Rezept_ID AND OLD.Standort_ID <=> NEW.Standort_ID
    AND OLD.AR_Bis <=> NEW.AR_Bis AND OLD.Stufe <=> NEW.Stufe), OLD.Rezept_ID, NULL), OLD.Standort_ID);

CREATE TRIGGER `trg_besuche_ar_au_neu` AFTER UPDATE ON `tab_rezepte_ar` FOR EACH ROW
FOLLOWS `trg_besuche_ar_au`
CALL qv_abrechnungen_zaehlen(IF(NOT (OLD.Rezept_ID <=> NEW.Rezept_ID AND OLD.Standort_ID <=> NEW.Standort_ID),
    NEW.Rezept_ID, NULL), NEW.Standort_ID);

CREATE TRIGGER `trg_besuche_ar_ad` AFTER DELETE ON `tab_rezepte_ar` FOR EACH ROW
CALL qv_abrechnungen_zaehlen(OLD.Rezept_ID, OLD.Standort_ID);

UNLOCK TABLES;
