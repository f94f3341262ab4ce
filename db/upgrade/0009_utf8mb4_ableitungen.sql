-- Trigger und Prozeduren werden in utf8mb4 angelegt, abgeleitete Zeilen geprüft
-- A trigger or procedure keeps the character set of the session that made it: those of a database
-- made by an earlier scripts/db have the client's utf8mb3. This step makes both procedures and all
-- triggers again through the program's session (utf8mb4), as step 0006 does and with the same text:
-- the procedures are replaced, and each table's triggers are dropped and made again in the schema's
-- order while the table is locked (for milliseconds, once the lock is had), so no write of another
-- workstation meets it without them. The account that runs the step, or its current role, becomes
-- their definer (the program adds the DEFINER).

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

-- The derived rows. A session lost between a table's DROP and CREATE TRIGGER (of this step or of
-- step 0006, which did not derive them when it landed) leaves the table without its triggers until
-- the step runs again, and other workstations meanwhile write rows whose derived rows nobody writes.
-- The triggers are in place by now, so every row written from here on derives its own. What is left
-- is found by reading alone (a plain SELECT reads the committed rows without a lock, so no save of
-- another workstation waits for it), and normally nothing is. Each row found is then derived again
-- in a transaction of its own, the way the triggers take their rows: the customer, contact entry or
-- counts row first, so that a workstation saving the same row meanwhile waits milliseconds and
-- meets no deadlock. A row found wrong that a workstation has set right in the meantime ends the
-- same.

-- The customers' search pieces: a piece no current text of its customer holds (compared as bytes,
-- as the triggers compare a change) goes, and a customer with fewer pieces than its texts have gets
-- every missing one, as the insert trigger makes them. One read of the pieces finds both: each
-- customer's pieces with those no text holds (a piece has three characters), beside the number of
-- distinct pieces its texts have.
EXECUTE IMMEDIATE "BEGIN NOT ATOMIC
    DECLARE fertig INT DEFAULT 0;
    DECLARE v_standort INT;
    DECLARE v_kunde VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
    DECLARE v_alt TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
    DECLARE v_i INT;
    DECLARE v_n INT;
    DECLARE anders CURSOR FOR
        WITH RECURSIVE texte (StandortID, Kunden_ID, t) AS (
            SELECT StandortID, Kunden_ID, Name_1 FROM tab_kunden UNION ALL
            SELECT StandortID, Kunden_ID, Name_2 FROM tab_kunden UNION ALL
            SELECT StandortID, Kunden_ID, Namenszusatz FROM tab_kunden UNION ALL
            SELECT StandortID, Kunden_ID, Strasse FROM tab_kunden UNION ALL
            SELECT StandortID, Kunden_ID, Kunden_ID FROM tab_kunden),
        stellen (StandortID, Kunden_ID, t, i) AS (
            SELECT StandortID, Kunden_ID, t, 1 FROM texte WHERE CHAR_LENGTH(t) >= 3
            UNION ALL SELECT StandortID, Kunden_ID, t, i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(t))
        SELECT StandortID, Kunden_ID, MAX(alt) FROM (
            SELECT s.StandortID, s.Kunden_ID, COUNT(*) hat, 0 soll, GROUP_CONCAT(IF(k.Kunden_ID IS NULL
                OR LOCATE(CAST(s.Teil AS BINARY), CAST(CONCAT_WS(CHAR(0), k.Name_1, k.Name_2, k.Namenszusatz,
                    k.Strasse, k.Kunden_ID) AS BINARY)) = 0, s.Teil, NULL) SEPARATOR '') alt
            FROM tab_kunden_suchteile s
            LEFT JOIN tab_kunden k ON k.Kunden_ID = s.Kunden_ID AND k.StandortID = s.StandortID
            GROUP BY s.StandortID, s.Kunden_ID
            UNION ALL
            SELECT StandortID, Kunden_ID, 0, COUNT(DISTINCT SUBSTRING(t, i, 3)), NULL FROM stellen
            GROUP BY StandortID, Kunden_ID) x
        GROUP BY StandortID, Kunden_ID
        HAVING MAX(alt) IS NOT NULL OR SUM(hat) < SUM(soll);
    DECLARE CONTINUE HANDLER FOR NOT FOUND SET fertig = 1;
    DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;
    OPEN anders;
    kunden: LOOP
        FETCH anders INTO v_standort, v_kunde, v_alt;
        IF fertig THEN LEAVE kunden; END IF;
        START TRANSACTION;
        SELECT COUNT(*) INTO v_n FROM tab_kunden WHERE Kunden_ID = v_kunde AND StandortID = v_standort FOR UPDATE;
        SET v_i = 1;
        WHILE v_i <= CHAR_LENGTH(IFNULL(v_alt, '')) DO
            DELETE s FROM tab_kunden_suchteile s
                LEFT JOIN tab_kunden k ON k.Kunden_ID = s.Kunden_ID AND k.StandortID = s.StandortID
                WHERE s.Teil = SUBSTRING(v_alt, v_i, 3) AND s.StandortID = v_standort AND s.Kunden_ID = v_kunde
                AND (k.Kunden_ID IS NULL OR LOCATE(CAST(s.Teil AS BINARY), CAST(CONCAT_WS(CHAR(0), k.Name_1,
                    k.Name_2, k.Namenszusatz, k.Strasse, k.Kunden_ID) AS BINARY)) = 0);
            SET v_i = v_i + 3;
        END WHILE;
        INSERT IGNORE INTO tab_kunden_suchteile (Teil, StandortID, Kunden_ID)
        WITH RECURSIVE texte (t) AS (
            SELECT Name_1 FROM tab_kunden WHERE Kunden_ID = v_kunde AND StandortID = v_standort UNION ALL
            SELECT Name_2 FROM tab_kunden WHERE Kunden_ID = v_kunde AND StandortID = v_standort UNION ALL
            SELECT Namenszusatz FROM tab_kunden WHERE Kunden_ID = v_kunde AND StandortID = v_standort UNION ALL
            SELECT Strasse FROM tab_kunden WHERE Kunden_ID = v_kunde AND StandortID = v_standort UNION ALL
            SELECT Kunden_ID FROM tab_kunden WHERE Kunden_ID = v_kunde AND StandortID = v_standort),
        stellen (t, i) AS (SELECT t, 1 FROM texte WHERE CHAR_LENGTH(t) >= 3
            UNION ALL SELECT t, i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(t))
        SELECT SUBSTRING(t, i, 3), v_standort, v_kunde FROM stellen;
        COMMIT;
    END LOOP;
    CLOSE anders;
END";

-- The contact entries' search pieces, the same way.
EXECUTE IMMEDIATE "BEGIN NOT ATOMIC
    DECLARE fertig INT DEFAULT 0;
    DECLARE v_teil VARCHAR(3) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
    DECLARE v_standort INT;
    DECLARE v_kontakt VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
    DECLARE v_n INT;
    DECLARE alt CURSOR FOR SELECT s.Teil, s.StandortID, s.Kontakt_ID FROM tab_kontakte_suchteile s
        LEFT JOIN tab_kontakte k ON k.Kontakt_ID = s.Kontakt_ID AND k.StandortID = s.StandortID
        WHERE k.Kontakt_ID IS NULL OR NOT CAST(k.KAM_ID AS BINARY) <=> CAST(s.KAM_ID AS BINARY)
            OR IFNULL(LOCATE(CAST(s.Teil AS BINARY), CAST(k.Kontakt AS BINARY)), 0) = 0;
    DECLARE fehlend CURSOR FOR
        WITH RECURSIVE stellen (StandortID, Kontakt_ID, t, i) AS (
            SELECT StandortID, Kontakt_ID, Kontakt, 1 FROM tab_kontakte WHERE CHAR_LENGTH(Kontakt) >= 3
            UNION ALL SELECT StandortID, Kontakt_ID, t, i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(t))
        SELECT g.StandortID, g.Kontakt_ID FROM (SELECT StandortID, Kontakt_ID, COUNT(DISTINCT SUBSTRING(t, i, 3)) n
            FROM stellen GROUP BY StandortID, Kontakt_ID) g
        LEFT JOIN (SELECT StandortID, Kontakt_ID, COUNT(*) n FROM tab_kontakte_suchteile
            GROUP BY StandortID, Kontakt_ID) s ON s.StandortID = g.StandortID AND s.Kontakt_ID = g.Kontakt_ID
        WHERE IFNULL(s.n, 0) < g.n;
    DECLARE CONTINUE HANDLER FOR NOT FOUND SET fertig = 1;
    DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;
    OPEN alt;
    weg: LOOP
        FETCH alt INTO v_teil, v_standort, v_kontakt;
        IF fertig THEN LEAVE weg; END IF;
        START TRANSACTION;
        SELECT COUNT(*) INTO v_n FROM tab_kontakte WHERE Kontakt_ID = v_kontakt AND StandortID = v_standort FOR UPDATE;
        DELETE s FROM tab_kontakte_suchteile s
            LEFT JOIN tab_kontakte k ON k.Kontakt_ID = s.Kontakt_ID AND k.StandortID = s.StandortID
            WHERE s.Teil = v_teil AND s.StandortID = v_standort AND s.Kontakt_ID = v_kontakt
            AND (k.Kontakt_ID IS NULL OR NOT CAST(k.KAM_ID AS BINARY) <=> CAST(s.KAM_ID AS BINARY)
                OR IFNULL(LOCATE(CAST(s.Teil AS BINARY), CAST(k.Kontakt AS BINARY)), 0) = 0);
        COMMIT;
    END LOOP;
    CLOSE alt;
    SET fertig = 0;
    OPEN fehlend;
    dazu: LOOP
        FETCH fehlend INTO v_standort, v_kontakt;
        IF fertig THEN LEAVE dazu; END IF;
        START TRANSACTION;
        SELECT COUNT(*) INTO v_n FROM tab_kontakte WHERE Kontakt_ID = v_kontakt AND StandortID = v_standort FOR UPDATE;
        INSERT IGNORE INTO tab_kontakte_suchteile (Teil, StandortID, Kontakt_ID, KAM_ID)
        WITH RECURSIVE stellen (t, k, i) AS (
            SELECT Kontakt, KAM_ID, 1 FROM tab_kontakte WHERE Kontakt_ID = v_kontakt AND StandortID = v_standort
                AND CHAR_LENGTH(Kontakt) >= 3
            UNION ALL SELECT t, k, i + 1 FROM stellen WHERE i + 3 <= CHAR_LENGTH(t))
        SELECT SUBSTRING(t, i, 3), v_standort, v_kontakt, k FROM stellen;
        COMMIT;
    END LOOP;
    CLOSE fehlend;
END";

-- The visit counts: a prescription whose counts row differs from what its attendances and billing
-- rows give (or that has none) is counted again as the triggers count one: its row taken, then the
-- procedures. A row whose visits and billing rows are all gone so ends as nothing, as the triggers
-- leave it.
EXECUTE IMMEDIATE "BEGIN NOT ATOMIC
    DECLARE fertig INT DEFAULT 0;
    DECLARE v_rkv VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
    DECLARE v_standort INT;
    DECLARE anders CURSOR FOR
        SELECT k.RKV_ID, k.StandortID FROM (
            SELECT k.RKV_ID, k.StandortID, COUNT(h.RKV_ID) Besuche,
                COUNT(IF(h.Datum > CONCAT(IFNULL(k.LetzteAR, '1900-01-01'), ' 23:59:59'), 1, NULL)) BesucheNachAR,
                MAX(h.Datum) LetzterBesuch, k.LetzteAR, k.AnzahlAR, k.Stufe
            FROM (SELECT s.RKV_ID, s.StandortID, MAX(IF(a.Stufe IN ('TA', 'EA'), a.AR_Bis, NULL)) LetzteAR,
                    COUNT(IF(a.Stufe IN ('TA', 'EA'), 1, NULL)) AnzahlAR,
                    SUBSTRING(MAX(IF(a.Stufe IN ('storno', 'sysstorno', 'inv'), NULL, CONCAT(a.AR_Bis, a.Stufe))), 11) Stufe
                FROM (SELECT RKV_ID, StandortID FROM tab_besuchsverlauf WHERE Leistung & 126
                    UNION SELECT Rezept_ID, Standort_ID FROM tab_rezepte_ar) s
                LEFT JOIN tab_rezepte_ar a ON a.Rezept_ID = s.RKV_ID AND a.Standort_ID = s.StandortID
                GROUP BY s.RKV_ID, s.StandortID) k
            LEFT JOIN tab_besuchsverlauf h ON h.RKV_ID = k.RKV_ID AND h.StandortID = k.StandortID AND h.Leistung & 126
            GROUP BY k.RKV_ID, k.StandortID) k
        LEFT JOIN tab_rezepte_besuche z ON z.RKV_ID = k.RKV_ID AND z.Standort_ID = k.StandortID
        WHERE NOT (z.Besuche <=> k.Besuche AND z.BesucheNachAR <=> k.BesucheNachAR
            AND z.LetzterBesuch <=> k.LetzterBesuch AND z.LetzteAR <=> k.LetzteAR
            AND z.AnzahlAR <=> k.AnzahlAR AND CAST(z.Stufe AS BINARY) <=> CAST(k.Stufe AS BINARY))
        UNION
        SELECT z.RKV_ID, z.Standort_ID FROM tab_rezepte_besuche z
        WHERE NOT (z.Besuche = 0 AND z.BesucheNachAR = 0 AND z.LetzterBesuch IS NULL AND z.LetzteAR IS NULL
                AND z.AnzahlAR = 0 AND z.Stufe IS NULL)
            AND NOT EXISTS (SELECT 1 FROM tab_besuchsverlauf h WHERE h.RKV_ID = z.RKV_ID
                AND h.StandortID = z.Standort_ID AND h.Leistung & 126)
            AND NOT EXISTS (SELECT 1 FROM tab_rezepte_ar a WHERE a.Rezept_ID = z.RKV_ID AND a.Standort_ID = z.Standort_ID);
    DECLARE CONTINUE HANDLER FOR NOT FOUND SET fertig = 1;
    DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN ROLLBACK; RESIGNAL; END;
    OPEN anders;
    zaehlen: LOOP
        FETCH anders INTO v_rkv, v_standort;
        IF fertig THEN LEAVE zaehlen; END IF;
        START TRANSACTION;
        INSERT INTO tab_rezepte_besuche (RKV_ID, Standort_ID) VALUES (v_rkv, v_standort)
            ON DUPLICATE KEY UPDATE Besuche = Besuche;
        CALL qv_abrechnungen_zaehlen(v_rkv, v_standort);
        CALL qv_besuche_zaehlen(v_rkv, v_standort);
        COMMIT;
    END LOOP;
    CLOSE anders;
END";
