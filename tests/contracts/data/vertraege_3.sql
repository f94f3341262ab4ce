SELECT * FROM(
SELECT 0 SEL,Anrede_ID,CONCAT_WS(", ",NULLIF(TRIM(Name_2),""),NULLIF(TRIM(Name_1),"")) Kunde
,r.StandortID Standort_ID,r.Rezept_ID Vertrag_ID,r.Kunden_ID,r.istFertig
,r.Vertragsabschluss,r.GueltigAb,r.GueltigBis,r.VM_ID
,(SELECT CAST(VerlaengerungIntervall IS NOT NULL AS SIGNED) FROM tab_vertraege_laufzeit vz WHERE vz.Vertrag_ID=r.Rezept_ID AND vz.Standort_ID=r.StandortID ORDER BY Laufzeit_ID DESC LIMIT 1) Verlaengerung
,GROUP_CONCAT(vdl.Bezeichnung ORDER BY vdl.Bezeichnung SEPARATOR ", ") flx
FROM tab_vertraege r
LEFT JOIN tab_vertrag_leistungen vl LEFT JOIN tab_vertrag_dienstleistungen vdl USING(Dienstleistung_ID)
ON vl.Rezept_ID=r.Rezept_ID AND vl.Standort_ID=r.StandortID
INNER JOIN tab_kunden k ON r.Kunden_ID=k.Kunden_ID AND r.StandortID=k.StandortID
WHERE r.StandortID=1
AND(IFNULL(vl.GueltigAb,r.GueltigAb)<="2024-12-31" AND GREATEST(IFNULL(vl.GueltigBis,"2999-12-31"),IFNULL(r.GueltigBis,"2999-12-31"))>="2024-01-01" OR r.GueltigBis IS NULL)
AND r.istFertig=0
GROUP BY r.Rezept_ID,r.StandortID
HAVING 1
AND flx IS NOT NULL
) tt
