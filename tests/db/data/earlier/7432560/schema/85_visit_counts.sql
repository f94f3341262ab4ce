-- The visit counts of each prescription and contract, kept beside the visits for the prescription
-- overview: counting the visits of every open prescription while the list is read costs a read
-- of every visit of the location. A row holds, for one RKV_ID at one location, what the overview
-- shows of its attendances (visits whose Leistung has any of the bits 2 to 64): how many there
-- are, the time of the last, and how many lie after the end of the last partial or final billing
-- (the latest AR_Bis of its "TA" and "EA" billing rows, which the row keeps as well); without such
-- a billing every attendance after 1 January 1900 counts as new. Beside them it keeps what the
-- overview shows of the billing rows: how many partial and final billings there are, and the stage
-- of the latest row that is not cancelled or invalid (of two rows with the same end, the stage
-- last in the key's order).
--
-- The triggers keep the rows exact. Every change of a visit, and every change of a billing row's
-- prescription, end or stage, first takes the prescription's row (creating it if need be) and
-- holds it until the commit, before the visit is written or the counting reads anything: sessions
-- writing the same prescription are counted one after another, and a counting never meets a
-- visit another session has written and not yet committed. A new attendance then adds itself to
-- the row; any other change counts the prescription again, reading the latest committed rows
-- (the reads of an INSERT ... SELECT or UPDATE are locking reads under repeatable read), never an
-- older snapshot.
-- Every prescription with a visit or a billing row has its row, so a new attendance without a row
-- has no billing either. A row whose prescription lost every visit and billing stays with zeros,
-- which is what it counts. TRUNCATE fires no trigger: a table emptied that way is counted again with the last
-- statement of this file.
CREATE TABLE `tab_rezepte_besuche` (
    `RKV_ID` VARCHAR(10) NOT NULL,
    `Standort_ID` INT NOT NULL,
    `Besuche` INT NOT NULL DEFAULT 0,
    `BesucheNachAR` INT NOT NULL DEFAULT 0,
    `LetzterBesuch` DATETIME NULL DEFAULT NULL,
    `LetzteAR` DATE NULL DEFAULT NULL,
    `AnzahlAR` INT NOT NULL DEFAULT 0,
    `Stufe` VARCHAR(10) NULL DEFAULT NULL,
    PRIMARY KEY (`RKV_ID`, `Standort_ID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A new attendance: the row is taken and counted on before the visit is written.
CREATE TRIGGER `trg_besuche_zaehlen_bi` BEFORE INSERT ON `tab_besuchsverlauf` FOR EACH ROW
INSERT INTO tab_rezepte_besuche (RKV_ID, Standort_ID, Besuche, BesucheNachAR, LetzterBesuch)
SELECT NEW.RKV_ID, NEW.StandortID, 1, NEW.Datum > '1900-01-01 23:59:59', NEW.Datum FROM DUAL
WHERE NEW.Leistung & 126
ON DUPLICATE KEY UPDATE Besuche = Besuche + 1,
    BesucheNachAR = BesucheNachAR + (NEW.Datum > CONCAT(IFNULL(LetzteAR, '1900-01-01'), ' 23:59:59')),
    LetzterBesuch = GREATEST(IFNULL(LetzterBesuch, NEW.Datum), NEW.Datum);

-- A changed or deleted visit: the rows of the prescriptions it leaves and joins are taken first,
-- then counted again from their visits, against the billing end each row keeps.
CREATE TRIGGER `trg_besuche_zaehlen_bu` BEFORE UPDATE ON `tab_besuchsverlauf` FOR EACH ROW
INSERT INTO tab_rezepte_besuche (RKV_ID, Standort_ID)
SELECT OLD.RKV_ID, OLD.StandortID FROM DUAL WHERE OLD.Leistung & 126 AND NOT (OLD.RKV_ID <=> NEW.RKV_ID
    AND OLD.StandortID <=> NEW.StandortID AND OLD.Datum <=> NEW.Datum AND OLD.Leistung <=> NEW.Leistung)
UNION SELECT NEW.RKV_ID, NEW.StandortID FROM DUAL WHERE NEW.Leistung & 126 AND NOT (OLD.RKV_ID <=> NEW.RKV_ID
    AND OLD.StandortID <=> NEW.StandortID AND OLD.Datum <=> NEW.Datum AND OLD.Leistung <=> NEW.Leistung)
ON DUPLICATE KEY UPDATE Besuche = Besuche;

-- Counts the attendances of one prescription again, against the billing end its row keeps; a
-- NULL prescription counts nothing. The caller has taken the row.
CREATE PROCEDURE `qv_besuche_zaehlen`(IN p_rkv VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    IN p_standort INT)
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

CREATE TRIGGER `trg_besuche_zaehlen_au` AFTER UPDATE ON `tab_besuchsverlauf` FOR EACH ROW
CALL qv_besuche_zaehlen(IF(OLD.Leistung & 126 AND NOT (OLD.RKV_ID <=> NEW.RKV_ID AND OLD.StandortID <=> NEW.StandortID
    AND OLD.Datum <=> NEW.Datum AND OLD.Leistung <=> NEW.Leistung), OLD.RKV_ID, NULL), OLD.StandortID);

-- The prescription the visit joins, unless the one it leaves was the same and counted already.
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

-- A billing row counts only through its prescription, end and stage: a change of anything else
-- (invoice number, signatures, payment) leaves the counts alone. The rows are taken before, and
-- the billing columns set first, so that the attendances after the billing are counted against
-- the new end (an UPDATE assigns its columns from left to right).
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

-- Reads the billing columns of one prescription again and counts its attendances after the
-- latest billing's end; a NULL prescription counts nothing. The caller has taken the row.
CREATE PROCEDURE `qv_abrechnungen_zaehlen`(IN p_rkv VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci,
    IN p_standort INT)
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

-- Counts every prescription from its visits and billing rows: the first filling of a database
-- made before this table, and the mend of one whose visits or billing rows were emptied by TRUNCATE.
REPLACE INTO tab_rezepte_besuche (RKV_ID, Standort_ID, Besuche, BesucheNachAR, LetzterBesuch, LetzteAR, AnzahlAR, Stufe)
SELECT k.RKV_ID, k.StandortID, IFNULL(v.Besuche, 0), IFNULL(v.BesucheNachAR, 0), v.LetzterBesuch,
    k.LetzteAR, k.AnzahlAR, k.Stufe
FROM (SELECT s.RKV_ID, s.StandortID, MAX(IF(a.Stufe IN ('TA', 'EA'), a.AR_Bis, NULL)) LetzteAR,
        COUNT(IF(a.Stufe IN ('TA', 'EA'), 1, NULL)) AnzahlAR,
        SUBSTRING(MAX(IF(a.Stufe IN ('storno', 'sysstorno', 'inv'), NULL, CONCAT(a.AR_Bis, a.Stufe))), 11) Stufe
    FROM (SELECT DISTINCT RKV_ID, StandortID FROM tab_besuchsverlauf
        UNION SELECT Rezept_ID, Standort_ID FROM tab_rezepte_ar) s
    LEFT JOIN tab_rezepte_ar a ON a.Rezept_ID = s.RKV_ID AND a.Standort_ID = s.StandortID
    GROUP BY s.RKV_ID, s.StandortID) k
LEFT JOIN (SELECT h.RKV_ID, h.StandortID, COUNT(*) Besuche,
        SUM(h.Datum > CONCAT(IFNULL((SELECT MAX(a.AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID = h.RKV_ID
            AND a.Standort_ID = h.StandortID AND a.Stufe IN ('TA', 'EA')), '1900-01-01'), ' 23:59:59')) BesucheNachAR,
        MAX(h.Datum) LetzterBesuch
    FROM tab_besuchsverlauf h WHERE h.Leistung & 126 GROUP BY h.RKV_ID, h.StandortID) v
    ON v.RKV_ID = k.RKV_ID AND v.StandortID = k.StandortID;
