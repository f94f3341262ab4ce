SELECT * FROM(
SELECT 0 SEL,Anrede_ID,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde
,r.StandortID Standort_ID,r.Rezept_ID Vertrag_ID,r.Kunden_ID,r.istFertig
,r.Vertragsabschluss,r.GueltigAb,r.GueltigBis,r.VM_ID
,(SELECT CAST(VerlaengerungIntervall IS NOT NULL AS SIGNED) FROM tab_vertraege_laufzeit vz WHERE vz.Vertrag_ID=r.Rezept_ID AND vz.Standort_ID=r.StandortID ORDER BY Laufzeit_ID DESC LIMIT 1) Verlaengerung
,DATE_FORMAT(r.FertigDatum,"%d.%m.%Y") flx
FROM tab_vertraege r
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE r.StandortID=1
AND FertigDatum BETWEEN "2024-01-01 00:00:00" AND "2024-12-31 23:59:59"
GROUP BY r.Rezept_ID,r.StandortID
HAVING 1
AND flx IS NOT NULL
) tt
