-- Vom Zentrum geänderte Vorlagen des Programms werden genannt
-- A template of the program that the centre changed in place is kept by the steps that ship a new
-- text (0005), and so goes on printing its own text. This step changes nothing: its rows, one per
-- kept template with what the program's text does differently, are shown once to whoever ran the
-- upgrade (a result column named Hinweis). A kept text that already holds a change, found by a
-- piece only the new text has, is not told about that change.
SELECT CONCAT('„', r.`Reportname`, '“: ', CONCAT_WS(' ',
    IF(LOCATE('Memo_Hinweis_Lastschrift_Eingezogen', d.`Report_Data`) = 0,
        CONCAT('Für eine bereits eingezogene Lastschrift druckt die neue Vorlage „Der Rechnungsbetrag … wurde am … per SEPA-Lastschrift … eingezogen“',
            IF(LOCATE('ziehen wir am', d.`Report_Data`) > 0, ', Ihre Fassung dagegen „… ziehen wir am … ein“', ''), '.'),
        NULL),
    IF(LOCATE('Rechnung_Datum', d.`Report_Data`) = 0,
        'Als Rechnungsdatum druckt die neue Vorlage das Datum der Rechnung, Ihre Fassung das Datum des Drucks.',
        NULL))) AS `Hinweis`
FROM `systab_reports` r
JOIN `systab_reports_data` d ON d.`Report_ID` = r.`Report_ID` AND d.`Standort_ID` = 0
WHERE r.`Report_ID` = 'RP00000001' AND r.`Reportname` = 'Vertragsrechnung (Vorlage)'
    AND r.`FrameClassname` = 'TFRAME_VERTRAEGE_RECHNUNGEN' AND r.`Standort_ID` = 0
    AND (LOCATE('Memo_Hinweis_Lastschrift_Eingezogen', d.`Report_Data`) = 0
        OR LOCATE('Rechnung_Datum', d.`Report_Data`) = 0)
UNION ALL
SELECT CONCAT('„', r.`Reportname`, '“: ', CONCAT_WS(' ',
    IF(LOCATE('GroupHeader_Kostentraeger', d.`Report_Data`) = 0,
        'Die neue Vorlage druckt je Kostenträger der Abrechnung eine eigene Rechnung mit seiner Anschrift und seinen Belegen.',
        NULL),
    IF(LOCATE('IK Kostenträger:', d.`Report_Data`) = 0,
        'Die neue Vorlage nennt neben dem IK des Leistungserbringers auch das IK des Kostenträgers.',
        NULL))) AS `Hinweis`
FROM `systab_reports` r
JOIN `systab_reports_data` d ON d.`Report_ID` = r.`Report_ID` AND d.`Standort_ID` = 0
WHERE r.`Report_ID` = 'RP00000002' AND r.`Reportname` = 'Kostenträgerrechnung (Vorlage)'
    AND r.`FrameClassname` = 'TFRAME_VerordnungenRechnungsnummern_Liste' AND r.`Standort_ID` = 0
    AND (LOCATE('GroupHeader_Kostentraeger', d.`Report_Data`) = 0
        OR LOCATE('IK Kostenträger:', d.`Report_Data`) = 0);
