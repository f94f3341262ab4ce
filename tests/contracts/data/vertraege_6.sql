SELECT * FROM(
SELECT 0 SEL,Anrede_ID,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde
,r.StandortID Standort_ID,r.Rezept_ID Vertrag_ID,r.Kunden_ID,r.istFertig
,r.Vertragsabschluss,r.GueltigAb,r.GueltigBis,r.VM_ID
,(SELECT CAST(VerlaengerungIntervall IS NOT NULL AS SIGNED) FROM tab_vertraege_laufzeit vz WHERE vz.Vertrag_ID=r.Rezept_ID AND vz.Standort_ID=r.StandortID ORDER BY Laufzeit_ID DESC LIMIT 1) Verlaengerung
,CAST(NULL AS CHAR(50)) flx
FROM tab_vertraege r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE r.StandortID=1
AND (r.GueltigAb<="2024-01-01" AND (r.GueltigBis IS NULL OR r.GueltigBis>="2024-12-31"))
AND r.istFertig=0
GROUP BY r.Rezept_ID,r.StandortID
HAVING 1
) tt
