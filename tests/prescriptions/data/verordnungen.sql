-- 0 Abzur. Leistung
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST(CONCAT(r.RehaPosNr," ",hm.Bezeichnung) AS CHAR) Flex
FROM tab_rezepte r
LEFT JOIN tab_hmk_rehakatalog hm ON hm.RehaKatNr=r.RehaKatNr AND hm.RehaPosNr=r.RehaPosNr AND hm.GueltigAb=(SELECT MAX(h.GueltigAb) FROM tab_hmk_rehakatalog h WHERE h.RehaKatNr=r.RehaKatNr AND h.RehaPosNr=r.RehaPosNr)
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND (Flex LIKE "%544%")
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 1 Alle Verordnungen anzeigen
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST(CONCAT(i.IK_Nummer," ",i.Beschreibung) AS CHAR) Flex
FROM tab_rezepte r
LEFT JOIN tab_iknummern i ON r.IK_lfd=i.IK_lfd AND r.StandortID=i.Standort_ID
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 2 Ausstellender Arzt
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CONCAT_WS(" ",NULLIF(TRIM(m.Name_1),""),NULLIF(TRIM(m.Name_2),"")) Flex
FROM tab_rezepte r
LEFT JOIN tab_aerzte m ON m.Arzt_ID=r.Arzt_ID
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND (Flex LIKE "%Som%")
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 3 Bereitgestellt zur Abrechnung
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CONCAT_WS("   ",(SELECT CAST(DATE_FORMAT(AR_Datum,"%Y-%m-%d") AS CHAR) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND Stufe IN("bereitTA","bereitEA")),KK_Name,KassenNr) Flex
FROM tab_rezepte r
LEFT JOIN tab_kundendaten_kvk kv USING(KVK_ID,StandortID)
LEFT JOIN tab_krankenkassen_daten kk ON kv.KK_Nummer=kk.KassenNr
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND Stufe IN("bereitTA","bereitEA")
AND Flex LIKE "%AOK%"
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 4 Endabgerechnet ohne Fertigstatus
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST("?" AS CHAR) Flex
FROM tab_rezepte r
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND Stufe="EA"
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND k.istAktiv=1
) TMP

-- 5 Etiketten
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST(GROUP_CONCAT(et.Bezeichnung) AS CHAR) Flex
FROM tab_rezepte r
INNER JOIN tab_etk_zuordnungen ez ON r.Kunden_ID=ez.FK_ID AND r.StandortID=ez.Standort_ID
INNER JOIN tab_etk et ON ez.Etk_ID=et.Etk_ID
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
AND et.Bezeichnung LIKE "%VIP%"
GROUP BY r.Rezept_ID,r.StandortID
HAVING 1
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 6 Fällig zur Endabrechnung
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CONCAT_WS(", "
,IF(GueltigBis IS NULL,"ohne Genehm.",NULL)
,IF(IFNULL(LENGTH(m.VertragsarztNr),0)<7,"ung. Arzt",NULL)
,IF(KVK_ID IS NULL,"keine KV-Daten",NULL)
,IF(RehaKatNr=0 OR RehaPosNr IS NULL,"k.A. abzur. Leistung",NULL)
,IF(Rezept_ID LIKE "FR%" AND DurchfuehrungProWoche NOT BETWEEN 1 AND 3,"k.A. Anz wöch. ÜbuStd",NULL)
,IF(IK_lfd=0,"IK fehlt",NULL)
,IF(NULLIF(TRIM(BSNR),"") IS NULL,"BSNR fehlt",NULL)
) Flex
FROM tab_rezepte r
LEFT JOIN tab_aerzte m ON m.Arzt_ID=r.Arzt_ID
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND (ATN=Anzahl AND (Stufe IS NULL OR Stufe<>"bereitEA"))
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 7 Fehlende Angaben
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CONCAT_WS(", "
,IF(GueltigBis IS NULL,"ohne Genehm.",NULL)
,IF(IFNULL(LENGTH(m.VertragsarztNr),0)<7,"ung. Arzt",NULL)
,IF(KVK_ID IS NULL,"keine KV-Daten",NULL)
,IF(RehaKatNr=0 OR RehaPosNr IS NULL,"k.A. abzur. Leistung",NULL)
,IF(Rezept_ID LIKE "FR%" AND DurchfuehrungProWoche NOT BETWEEN 1 AND 3,"k.A. Anz wöch. ÜbuStd",NULL)
,IF(IK_lfd=0,"IK fehlt",NULL)
,IF(NULLIF(TRIM(BSNR),"") IS NULL,"BSNR fehlt",NULL)
) Flex
FROM tab_rezepte r
LEFT JOIN tab_aerzte m ON m.Arzt_ID=r.Arzt_ID
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND (Flex LIKE "%IK%")
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 8 Fertige
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST(DATE_FORMAT(r.FertigDatum,"%Y-%m-%d") AS CHAR) Flex
FROM tab_rezepte r
WHERE 1
AND r.istFertig=1
AND CAST(r.FertigDatum AS CHAR) LIKE "%2023%"
AND r.StandortID=1
HAVING 1
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND k.istAktiv=1
) TMP

-- 9 Genehmigung läuft aus
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST("?" AS CHAR) Flex
FROM tab_rezepte r
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND (GueltigBis<"2024-04-14" OR GueltigBis IS NULL)
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 10 Interne Kennung
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST(Rezept_ID AS CHAR(128)) Flex
FROM tab_rezepte r
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
AND r.Rezept_ID LIKE "%RR0%"
HAVING 1
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 11 Kostenträger (Kasse, BG, RV)
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
NULLIF(KK_Name,"") Flex
FROM tab_rezepte r
LEFT JOIN tab_kundendaten_kvk kv USING(KVK_ID,StandortID)
LEFT JOIN tab_krankenkassen_daten kk ON kv.KK_Nummer=kk.KassenNr
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
AND (kk.KassenNr LIKE "%Barmer%" OR kk.KK_Name LIKE "%Barmer%")
HAVING 1
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 12 Längere Abwesenheit
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST("?" AS CHAR) Flex
FROM tab_rezepte r
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND (LTN<"2024-03-01" OR LTN IS NULL)
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 13 Laufzeit der Kostenübernahme
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
IFNULL(
CASE RezeptArtID
WHEN 1 THEN ELT(EinheitenUndLaufzeit
,"50 TN in 18 Mon"
,"120 TN in 36 Mon"
,CASE FormVersion WHEN 1 THEN "90 TN in 30 Mon" WHEN 2 THEN "90 TN in 24 Mon" ELSE "?" END
,CASE FormVersion WHEN 1 THEN "120 TN in 30 Mon" WHEN 2 THEN "120 TN in 24 Mon" ELSE "?" END
,CONCAT(CAST(Anzahl AS CHAR)," TN in ",PERIOD_DIFF(DATE_FORMAT(r.GueltigBis,"%Y%m"),DATE_FORMAT(r.GueltigAb,"%Y%m"))," Mon")
,"45 TN in 12 Mon"
)
WHEN 2 THEN
CONCAT(
CASE EinheitenUndLaufzeit
WHEN 1 THEN CONCAT(CAST(DurchfuehrungProWoche AS CHAR)," X d. Wo./ 12 Mon")
WHEN 2 THEN CONCAT(CAST(DurchfuehrungProWoche AS CHAR)," X d. Wo./ 24 Mon")
WHEN 5 THEN CONCAT(CAST(DurchfuehrungProWoche AS CHAR)," X d. Wo./ ",CAST(AnzGenMon_Fkt AS CHAR)," Mon")
ELSE NULL
END
,IF(ROUND(DATEDIFF(r.GueltigBis,CURDATE())/7)<0
," (abgelaufen)"
,CONCAT(" (noch ",ROUND(DATEDIFF(r.GueltigBis,CURDATE())/7)," Wochen)"))
)
ELSE "k. A."
END
,"k. A.") flex
FROM tab_rezepte r
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND (Flex LIKE "%Wo%")
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 14 Neue Teilnahmen
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
NULLIF(KK_Name,"") Flex
FROM tab_rezepte r
LEFT JOIN tab_kundendaten_kvk kv USING(KVK_ID,StandortID)
LEFT JOIN tab_krankenkassen_daten kk ON kv.KK_Nummer=kk.KassenNr
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND ATNoAR>=15 AND (Stufe NOT IN("bereitTA","bereitEA") OR Stufe IS NULL)
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 15 Verordnungen die bald enden
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST("?" AS CHAR) Flex
FROM tab_rezepte r
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND (Anzahl-LEAST(Anzahl,ATN)<=5)
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 16 Vertragsbindung aktiv (Mitglied)
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST(IFNULL(CONCAT(DATE_FORMAT(Vertragsabschluss,"%Y-%m-%d")," ",vm.Modellname),"<ohne>") AS CHAR) Flex
FROM tab_rezepte r
LEFT JOIN tab_vertraege g ON g.Verordnung_ID=r.Rezept_ID AND g.StandortID=r.StandortID AND g.istFertig=0
LEFT JOIN tab_vertragsmodelle vm USING(VM_ID)
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND (Flex LIKE "%Gold%")
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 17 VO abgelaufen und ohne TN seit letzter AR
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST("?" AS CHAR) Flex
FROM tab_rezepte r
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND istFertig = 0
AND GueltigBis < CURDATE()
AND ATNoAR = 0
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 0 without a value
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST(CONCAT(r.RehaPosNr," ",hm.Bezeichnung) AS CHAR) Flex
FROM tab_rezepte r
LEFT JOIN tab_hmk_rehakatalog hm ON hm.RehaKatNr=r.RehaKatNr AND hm.RehaPosNr=r.RehaPosNr AND hm.GueltigAb=(SELECT MAX(h.GueltigAb) FROM tab_hmk_rehakatalog h WHERE h.RehaKatNr=r.RehaKatNr AND h.RehaPosNr=r.RehaPosNr)
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 7 without a value
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CONCAT_WS(", "
,IF(GueltigBis IS NULL,"ohne Genehm.",NULL)
,IF(IFNULL(LENGTH(m.VertragsarztNr),0)<7,"ung. Arzt",NULL)
,IF(KVK_ID IS NULL,"keine KV-Daten",NULL)
,IF(RehaKatNr=0 OR RehaPosNr IS NULL,"k.A. abzur. Leistung",NULL)
,IF(Rezept_ID LIKE "FR%" AND DurchfuehrungProWoche NOT BETWEEN 1 AND 3,"k.A. Anz wöch. ÜbuStd",NULL)
,IF(IK_lfd=0,"IK fehlt",NULL)
,IF(NULLIF(TRIM(BSNR),"") IS NULL,"BSNR fehlt",NULL)
) Flex
FROM tab_rezepte r
LEFT JOIN tab_aerzte m ON m.Arzt_ID=r.Arzt_ID
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND NULLIF(Flex,"") IS NOT NULL
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 14 without a value
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
NULLIF(KK_Name,"") Flex
FROM tab_rezepte r
LEFT JOIN tab_kundendaten_kvk kv USING(KVK_ID,StandortID)
LEFT JOIN tab_krankenkassen_daten kk ON kv.KK_Nummer=kk.KassenNr
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
AND ATNoAR>=15 AND (Stufe NOT IN("bereitTA","bereitEA") OR Stufe IS NULL)
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 13 without a value
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
IFNULL(
CASE RezeptArtID
WHEN 1 THEN ELT(EinheitenUndLaufzeit
,"50 TN in 18 Mon"
,"120 TN in 36 Mon"
,CASE FormVersion WHEN 1 THEN "90 TN in 30 Mon" WHEN 2 THEN "90 TN in 24 Mon" ELSE "?" END
,CASE FormVersion WHEN 1 THEN "120 TN in 30 Mon" WHEN 2 THEN "120 TN in 24 Mon" ELSE "?" END
,CONCAT(CAST(Anzahl AS CHAR)," TN in ",PERIOD_DIFF(DATE_FORMAT(r.GueltigBis,"%Y%m"),DATE_FORMAT(r.GueltigAb,"%Y%m"))," Mon")
,"45 TN in 12 Mon"
)
WHEN 2 THEN
CONCAT(
CASE EinheitenUndLaufzeit
WHEN 1 THEN CONCAT(CAST(DurchfuehrungProWoche AS CHAR)," X d. Wo./ 12 Mon")
WHEN 2 THEN CONCAT(CAST(DurchfuehrungProWoche AS CHAR)," X d. Wo./ 24 Mon")
WHEN 5 THEN CONCAT(CAST(DurchfuehrungProWoche AS CHAR)," X d. Wo./ ",CAST(AnzGenMon_Fkt AS CHAR)," Mon")
ELSE NULL
END
,IF(ROUND(DATEDIFF(r.GueltigBis,CURDATE())/7)<0
," (abgelaufen)"
,CONCAT(" (noch ",ROUND(DATEDIFF(r.GueltigBis,CURDATE())/7)," Wochen)"))
)
ELSE "k. A."
END
,"k. A.") flex
FROM tab_rezepte r
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
HAVING 1
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 3 Rehasport only
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CONCAT_WS("   ",(SELECT CAST(DATE_FORMAT(AR_Datum,"%Y-%m-%d") AS CHAR) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND Stufe IN("bereitTA","bereitEA")),KK_Name,KassenNr) Flex
FROM tab_rezepte r
LEFT JOIN tab_kundendaten_kvk kv USING(KVK_ID,StandortID)
LEFT JOIN tab_krankenkassen_daten kk ON kv.KK_Nummer=kk.KassenNr
WHERE 1
AND r.istFertig=0
AND r.StandortID=1
AND r.Rezept_ID LIKE "RR%"
HAVING 1
AND Stufe IN("bereitTA","bereitEA")
AND Flex LIKE "%AOK%"
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND k.istAktiv=1
) TMP

-- 1 Funktionstraining only, inactive customers, archived, searched
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST(CONCAT(i.IK_Nummer," ",i.Beschreibung) AS CHAR) Flex
FROM tab_rezepte r
LEFT JOIN tab_iknummern i ON r.IK_lfd=i.IK_lfd AND r.StandortID=i.Standort_ID
WHERE 1
AND r.StandortID=1
AND r.Rezept_ID LIKE "FR%"
HAVING 1
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (Stufe IS NULL OR Stufe<>"EA")
AND (CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) LIKE '%MÜL"LER\\%'
OR k.Kunden_ID LIKE "%Mül""ler\\%")
) TMP

-- 8 with archived prescriptions shown
SELECT * FROM (
SELECT 0 SEL
,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde,k.istAktiv
,r.StandortID Standort_ID
,r.* FROM(
SELECT r.Kunden_ID,r.StandortID,r.Rezept_ID
,(SELECT COUNT(*) FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND Stufe IN("TA","EA")) cAR
,CAST((SELECT DATE(MAX(Datum)) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) AS DATE) LTN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126) ATN
,(SELECT COUNT(*) FROM tab_besuchsverlauf h FORCE INDEX(LeistungDatum) WHERE h.RKV_ID=r.Rezept_ID AND h.StandortID=r.StandortID AND Leistung&126 AND Datum>CONCAT(IFNULL((SELECT MAX(AR_Bis) FROM tab_rezepte_ar a WHERE a.Rezept_ID=r.Rezept_ID AND a.Standort_ID=r.StandortID AND a.Stufe IN("TA","EA")),"1900-01-01")," 23:59:59")) ATNoAR
,(SELECT Stufe FROM tab_rezepte_ar ra WHERE ra.Rezept_ID=r.Rezept_ID AND ra.Standort_ID=r.StandortID AND ra.Stufe NOT IN("storno","sysstorno","inv") ORDER BY ra.AR_bis DESC LIMIT 1) Stufe
,r.Anzahl
,r.GueltigBis
,r.AbgebrochenAm
,r.istFertig
,
CAST(DATE_FORMAT(r.FertigDatum,"%Y-%m-%d") AS CHAR) Flex
FROM tab_rezepte r
WHERE 1
AND r.istFertig=1
AND CAST(r.FertigDatum AS CHAR) LIKE "%2023%"
AND r.StandortID=1
AND r.Rezept_ID LIKE "FR%"
HAVING 1
) r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE 1
AND (CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) LIKE '%MÜL"LER\\%'
OR k.Kunden_ID LIKE "%Mül""ler\\%")
) TMP

